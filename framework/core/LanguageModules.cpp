/*
 * Finds the language modules beside the executable, loads one as the resource module and lets a
 * menu change the choice. LoadLanguageResourceDll fills m_languages and m_languageIndex, and the
 * menu, its check marks, GetCurrentLanguage and the localized file paths all read them, so it has
 * to run first. A menu command does not swap the module: it stores the choice in the profile, and
 * the next start reads it there.
 */
#include "framework/core/LanguageModules.h"

#include "framework/core/CAFWinApp.h"
#include "framework/core/InstallPaths.h"
#include "mfc/CmdUI.h"
#include "mfc/FrameworkStrings.h"
#include "mfc/MessageBoxes.h"
#include "mfc/ModuleState.h"
#include "win32/kernel/Files.h"
#include "win32/kernel/FindFile.h"
#include "win32/kernel/LastError.h"
#include "win32/kernel/Locale.h"
#include "win32/kernel/Modules.h"
#include "win32/user/Menu.h"
#include "win32/user/MessageBox.h"
#include "win32/user/MessageQueue.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr UINT kAppTitleString = 0xE000;
constexpr UINT kAutomaticLanguageString = 27100;
constexpr UINT kRestartPrompt = 52000;

bool localeText(LANGID language, LCTYPE type, CString& text)
{
    char buffer[128] = {};
    if (::GetLocaleInfoA(language, type, buffer, sizeof buffer) <= 0) return false;
    text = buffer;
    return true;
}

void showLoadFailure(const CString& path)
{
    CString message;
    message.Format("Could not load resource DLL: %s\r\nError code: 0x%x", static_cast<LPCSTR>(path),
                   static_cast<unsigned>(::GetLastError()));
    AfxMessageBox(message, MB_ICONWARNING);
}

// The index of the user's language in the list: an exact match, else the first of the same
// primary language; -1 when there is none.
int automaticChoice(const std::vector<WORD>& languages)
{
    LANGID user = ::GetUserDefaultLangID();
    for (size_t i = 0; i < languages.size(); ++i)
        if (languages[i] == user) return static_cast<int>(i);
    // The low ten bits hold the primary language and the rest the regional variant. A user with
    // 3079 (0x0C07) has no exact match in a list with 1031 (0x0407), but both give 0x007, so 1031
    // is chosen.
    for (size_t i = 0; i < languages.size(); ++i)
        if ((languages[i] & 0x3FF) == (user & 0x3FF)) return static_cast<int>(i);
    return -1;
}

}  // namespace

bool GetLocaleLanguageNames(LANGID language, CString& name, CString& abbreviation, CString& isoName)
{
    CString n, a, i;
    if (!localeText(language, LOCALE_SLANGUAGE, n) || !localeText(language, LOCALE_SABBREVLANGNAME, a) ||
        !localeText(language, LOCALE_SISO639LANGNAME, i))
        return false;
    name = n;
    abbreviation = a;
    isoName = i;
    return true;
}

std::vector<WORD> LanguagesOfModuleFiles(const CString& title, const std::vector<CString>& fileNames)
{
    std::vector<WORD> languages;
    for (const CString& file : fileNames) {
        // Only the length is compared, not the title itself; the caller must pass names that begin
        // with the title, as its search pattern sees to. A name no longer than the title has no
        // room for a number.
        if (file.GetLength() <= title.GetLength()) continue;
        const char* rest = static_cast<LPCSTR>(file) + title.GetLength();
        char* end = nullptr;
        unsigned long number = std::strtoul(rest, &end, 10);
        // With the title "App", "App1031.dll" parses up to the dot and gives 1031. "AppRes.dll"
        // yields no digits and "App1031x.dll" stops at the "x", so both are passed over.
        if (end == rest || number == 0 || (*end != '.' && *end != '\0')) continue;
        languages.push_back(static_cast<WORD>(number));
    }
    return languages;
}

bool CAFWinAppImpl::LoadLanguageResourceDll()
{
    char exe[281] = {};
    ::GetModuleFileNameA(nullptr, exe, 280);
    CString folder(exe);
    int slash = folder.ReverseFind('\\');
    // The folder keeps its trailing backslash, since the pattern and the module paths are built by
    // plain concatenation.
    folder = slash < 0 ? CString() : folder.Left(slash + 1);
    CString title = GetModuleTitle();
    CString pattern = folder + title + "*.dll";

    std::vector<CString> files;
    WIN32_FIND_DATAA found{};
    HANDLE search = ::FindFirstFileA(pattern, &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) files.push_back(CString(found.cFileName));
        } while (::FindNextFileA(search, &found));
        ::FindClose(search);
    }
    m_languages = LanguagesOfModuleFiles(title, files);
    if (m_languages.empty()) {
        showLoadFailure(pattern);
        return false;
    }

    auto modulePath = [&](int index) {
        CString path;
        path.Format("%s%s%u.dll", static_cast<LPCSTR>(folder), static_cast<LPCSTR>(title),
                    static_cast<unsigned>(m_languages[static_cast<size_t>(index)]));
        return path;
    };
    int chosen = -1;
    HMODULE module = nullptr;
    // A single module is loaded whatever the profile or the user's language says.
    if (m_languages.size() == 1) {
        CString path = modulePath(0);
        module = ::LoadLibraryA(path);
        if (!module) {
            showLoadFailure(path);
            return false;
        }
        chosen = 0;
    } else {
        m_automaticLanguage = false;
        UINT stored = GetProfileInt("Language", "Current", 0);
        if (stored != 0) {
            // The stored language counts only while its module is among those found; otherwise the
            // automatic choice below takes over.
            for (size_t i = 0; i < m_languages.size(); ++i) {
                if (m_languages[i] == stored) {
                    chosen = static_cast<int>(i);
                    break;
                }
            }
        }
        if (chosen >= 0) {
            module = ::LoadLibraryA(modulePath(chosen));
            // A stored language whose module does not load is dropped without a message, and the
            // automatic choice gets its turn.
            if (!module) chosen = -1;
        }
        if (!module) {
            m_automaticLanguage = true;
            // From here a failure is final: the result is false when no module shares the user's
            // primary language, or when the chosen one does not load.
            chosen = automaticChoice(m_languages);
            if (chosen < 0) return false;
            CString path = modulePath(chosen);
            module = ::LoadLibraryA(path);
            if (!module) {
                showLoadFailure(path);
                return false;
            }
        }
    }

    m_languageIndex = chosen;
    AfxSetResourceHandle(module);
    std::string title0xE000;
    const char* appName = korvelin::mfc::LoadResourceString(module, kAppTitleString, title0xE000) ? title0xE000.c_str()
                                                                                                   : m_pszExeName;
    // The name must be a heap copy, because title0xE000 ends with this function and m_pszAppName
    // is released with free.
    char* newName = strdup(appName ? appName : "");
    std::free(const_cast<char*>(m_pszAppName));
    m_pszAppName = newName;
    // The module state holds the same pointer, so it has to follow; the old string has just been
    // freed.
    AfxGetModuleState()->m_lpszCurrentAppName = m_pszAppName;
    return !IsResourceDllRejected();
}

bool CAFWinAppImpl::BuildLanguageMenu(HMENU menu, bool withAutomatic)
{
    // A lone item with identifier 0 is a placeholder and makes way for the list. Other items stay
    // and the languages are appended, so calling this twice on one menu would list them twice.
    if (::GetMenuItemCount(menu) == 1 && ::GetMenuItemID(menu, 0) == 0) ::RemoveMenu(menu, 0, MF_BYPOSITION);
    if (withAutomatic) {
        CString text;
        AFLoadString(kAutomaticLanguageString, text);
        ::AppendMenuA(menu, MF_STRING, ID_AF_LANGUAGE_AUTOMATIC, text);
    }
    // An item's command is the first language identifier plus its index in m_languages;
    // OnLanguageCommand and OnUpdateLanguageCommand subtract it again, so the list must not be
    // reordered while the menu exists.
    for (size_t i = 0; i < m_languages.size(); ++i) {
        CString name;
        localeText(m_languages[i], LOCALE_SLANGUAGE, name);
        ::AppendMenuA(menu, MF_STRING, ID_AF_LANGUAGE_FIRST + i, name);
    }
    return true;
}

void CAFWinAppImpl::OnLanguageCommand(UINT id)
{
    if (id == ID_AF_LANGUAGE_AUTOMATIC) {
        // A null value deletes the entry, so the next start reads 0 and chooses automatically.
        WriteProfileString("Language", "Current", nullptr);
    } else {
        // The subtraction is unsigned: an identifier below the first language wraps to a huge
        // index, which the next line refuses.
        UINT index = id - ID_AF_LANGUAGE_FIRST;
        if (index > 198 || index >= m_languages.size()) return;
        WriteProfileInt("Language", "Current", m_languages[index]);
    }
    CString prompt;
    AFLoadString(kRestartPrompt, prompt);
    // The documents are offered for saving only after a yes. If the user declines here, the
    // program goes on in the old language, but the stored choice still applies at the next start.
    if (AfxMessageBox(prompt, MB_YESNO | MB_TASKMODAL, kRestartPrompt) == IDYES && SaveAllModified()) {
        m_restart = 1;
        ::PostQuitMessage(0);
    }
}

void CAFWinAppImpl::OnUpdateLanguageCommand(CCmdUI* pCmdUI)
{
    if (pCmdUI->m_nID == ID_AF_LANGUAGE_AUTOMATIC) {
        pCmdUI->SetCheck(m_automaticLanguage ? 1 : 0);
    } else {
        int index = static_cast<int>(pCmdUI->m_nID - ID_AF_LANGUAGE_FIRST);
        pCmdUI->SetCheck(index == m_languageIndex ? 1 : 0);
    }
}

LANGID CAFWinAppImpl::GetCurrentLanguage() const
{
    if (m_languageIndex >= 0 && static_cast<size_t>(m_languageIndex) < m_languages.size())
        return m_languages[static_cast<size_t>(m_languageIndex)];
    return ::GetUserDefaultLangID();
}

void CAFWinAppImpl::GetLocalizedFilePath(LPCSTR extension, bool readOnly, CString& path)
{
    GetLocalizedFilePathFor(GetModuleTitle(), extension, readOnly, path);
}

void CAFWinAppImpl::GetLocalizedFilePathFor(LPCSTR baseName, LPCSTR extension, bool readOnly, CString& path)
{
    CString installPath;
    GetInstallPath(installPath, readOnly);
    int slash = installPath.ReverseFind('\\');
    CString folder = slash < 0 ? CString() : installPath.Left(slash + 1);
    // The extension may come with or without its dot. For the folder "C:\App\", the base name
    // "Help", ".txt" and language 1031 the result is "C:\App\Help1031.txt".
    if (extension && *extension == '.') ++extension;
    path.Format("%s%s%u.%s", static_cast<LPCSTR>(folder), baseName ? baseName : "",
                static_cast<unsigned>(GetCurrentLanguage()), extension ? extension : "");
}
