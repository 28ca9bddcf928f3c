// CItemView: the mixin of the item list and item tree views that adds multilingual display. The
// view shows its items in one of several display languages and offers a language menu to
// switch, add and remove languages.
#pragma once

#include "mfc/StringT.h"
#include "win32/kernel/Types.h"

#include <vector>

class CMenu;

// Language menu: add a language, remove the display language, then one item per language.
constexpr UINT ID_LANGUAGE_ADD = 100;
constexpr UINT ID_LANGUAGE_REMOVE = 101;
constexpr UINT ID_LANGUAGE_FIRST = 102;

class CItemView {
public:
    virtual bool IsMultilingual() = 0;
    virtual bool CanAddLanguage() = 0;
    virtual bool CanRemoveLanguage() = 0;
    // 0 means the default language.
    virtual WORD GetDisplayLanguage() = 0;
    // 0 selects the default language.
    virtual void SetDisplayLanguage(WORD language) = 0;
    virtual void GetLanguages(WORD* defaultLanguage, std::vector<WORD>* languages) = 0;
    virtual bool AddLanguageToData(WORD language) = 0;
    virtual bool RemoveLanguageFromData(WORD language) = 0;
    // The views tell every item and repaint.
    virtual void OnLanguagesChanged() = 0;
    virtual void BuildLanguageMenu(CMenu* menu);
    // Asks the application for a language not in use and adds it to the data.
    virtual bool AddLanguage();
    // Asks whether the display language is to go and removes it from the data.
    virtual bool RemoveLanguage();
    // Judged against the list of the last language menu.
    virtual bool IsLanguageCommand(UINT id);
    virtual bool ExecuteLanguageCommand(UINT id);
    virtual UINT MapStringId(UINT id);
    virtual CString GetString(UINT id);

    // The locale's names of a language: full name, abbreviation and ISO 639 name.
    static void GetLanguageNames(WORD language, CString* fullName, CString* abbreviation, CString* isoName);
    static CString GetLanguageFullName(WORD language);

    const std::vector<WORD>& GetMenuLanguages() const { return m_languages; }

protected:
    CItemView() = default;
    ~CItemView() = default;

    // The languages of the last menu; the default language stands there as 0.
    std::vector<WORD> m_languages;
    WORD defaultLanguage = 0;
    WORD displayLanguage = 0;
};
