// Language resource modules: a framework application can carry its user interface in modules
// named after the executable module with a language identifier ("<title>1031.dll") beside the
// executable. The application class finds them, picks one and switches languages by menu
// command (CAFWinAppImpl::LoadLanguageResourceDll, BuildLanguageMenu, OnLanguageCommand).
#pragma once

#include "mfc/StringT.h"

#include <vector>

// The localized name, its abbreviation and the ISO 639 name of a language; false (nothing
// changed) when any of them is unknown.
bool GetLocaleLanguageNames(LANGID language, CString& name, CString& abbreviation, CString& isoName);

// The language identifiers that the module files named in `fileNames` carry after `title`, in the
// order given: "<title>1031.dll" counts, "<title>Res.DLL" does not.
std::vector<WORD> LanguagesOfModuleFiles(const CString& title, const std::vector<CString>& fileNames);
