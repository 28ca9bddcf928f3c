/*
 * Builds the language part of a menu and carries out the commands chosen from it.
 * BuildLanguageMenu asks the view for its languages and stores the list, the default and the
 * display language in the members; the command methods then read those members, so the menu has to
 * be built before its commands are judged or run. What changes in the data, and how a language is
 * shown, is left to the view's overrides.
 */
#include "framework/views/CItemView.h"

#include "framework/core/CAFWinApp.h"
#include "mfc/Menu.h"
#include "mfc/MessageBoxes.h"
#include "win32/kernel/Locale.h"
#include "win32/user/MessageBox.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace {

CString LocaleText(WORD language, LCTYPE type)
{
    char text[260] = {};
    // A failed lookup leaves an empty text, so an unknown language gets an empty name instead of
    // an error.
    if (::GetLocaleInfoA(MAKELCID(language, SORT_DEFAULT), type, text, sizeof text) == 0) text[0] = 0;
    return CString(text);
}

}  // namespace

void CItemView::GetLanguageNames(WORD language, CString* fullName, CString* abbreviation, CString* isoName)
{
    if (fullName) *fullName = LocaleText(language, LOCALE_SLANGUAGE);
    if (abbreviation) *abbreviation = LocaleText(language, LOCALE_SABBREVLANGNAME);
    if (isoName) *isoName = LocaleText(language, LOCALE_SISO639LANGNAME);
}

CString CItemView::GetLanguageFullName(WORD language)
{
    CString name;
    GetLanguageNames(language, &name, nullptr, nullptr);
    return name;
}

void CItemView::BuildLanguageMenu(CMenu* menu)
{
    if (!IsMultilingual()) return;
    m_languages.clear();
    GetLanguages(&defaultLanguage, &m_languages);
    // A single language shows no menu part while more can be added.
    if (m_languages.size() < 2 && CanAddLanguage()) return;
    displayLanguage = GetDisplayLanguage();
    // With 0 replaced by the real default, the comparisons below can check the right entry and
    // tell whether the default is on display.
    if (displayLanguage == 0) displayLanguage = defaultLanguage;

    menu->AppendMenu(MF_SEPARATOR);
    std::vector<std::pair<CString, WORD>> named;
    for (WORD language : m_languages) named.emplace_back(GetLanguageFullName(language), language);
    // Sorts by byte value, so capitals come before small letters; languages with equal names keep
    // the order of the view.
    std::stable_sort(named.begin(), named.end(), [](const auto& a, const auto& b) {
        return std::strcmp(static_cast<const char*>(a.first), static_cast<const char*>(b.first)) < 0;
    });
    for (size_t i = 0; i < named.size(); ++i) {
        WORD language = named[i].second;
        // Choosing the default language selects language 0.
        m_languages[i] = language == defaultLanguage ? 0 : language;
        // The list is rewritten in menu order, so the id gives the index. With German as default
        // and English beside it, English sorts first: the list becomes {English, 0} with ids 102
        // and 103, and 103 selects the default.
        UINT id = ID_LANGUAGE_FIRST + static_cast<UINT>(i);
        menu->AppendMenu(MF_STRING | (language == displayLanguage ? MF_CHECKED : 0), id, named[i].first);
        if (language == defaultLanguage) ::SetMenuDefaultItem(menu->GetSafeHmenu(), id, FALSE);
    }
    if (CanAddLanguage()) menu->AppendMenu(MF_STRING, ID_LANGUAGE_ADD, GetString(2435));
    if (CanRemoveLanguage() && m_languages.size() >= 2 && displayLanguage != defaultLanguage)
        menu->AppendMenu(MF_STRING, ID_LANGUAGE_REMOVE, GetString(2437));
}

bool CItemView::IsLanguageCommand(UINT id)
{
    if (id == ID_LANGUAGE_ADD) return CanAddLanguage();
    if (id == ID_LANGUAGE_REMOVE) return CanRemoveLanguage() && m_languages.size() >= 2;
    // With three languages in the list, 102 to 104 are accepted and 105 is not.
    return id >= ID_LANGUAGE_FIRST && id < ID_LANGUAGE_FIRST + m_languages.size();
}

bool CItemView::ExecuteLanguageCommand(UINT id)
{
    if (id == 0 || !IsLanguageCommand(id)) return false;
    if (id == ID_LANGUAGE_ADD) return AddLanguage();
    if (id == ID_LANGUAGE_REMOVE) return RemoveLanguage();
    // The default stands in the list as 0, which SetDisplayLanguage takes as the default.
    SetDisplayLanguage(m_languages[id - ID_LANGUAGE_FIRST]);
    return true;
}

bool CItemView::AddLanguage()
{
    if (!CanAddLanguage()) return false;
    std::set<WORD> taken(m_languages.begin(), m_languages.end());
    taken.insert(displayLanguage);
    // The list holds the default as 0, so its real value has to be added or it could be picked
    // again. The set drops duplicates.
    taken.insert(defaultLanguage);
    WORD language = 0;
    // No pick ends the command without a message; a box appears only when the data refuses the
    // language.
    if (!AFPickLanguage(language, std::vector<WORD>(taken.begin(), taken.end()))) return false;
    if (AddLanguageToData(language)) {
        SetDisplayLanguage(language);
        return true;
    }
    CString text;
    text.Format(MapStringId(2436), static_cast<const char*>(GetLanguageFullName(language)));
    AfxMessageBox(text, MB_ICONHAND, 2436);
    return false;
}

bool CItemView::RemoveLanguage()
{
    if (!CanRemoveLanguage()) return false;
    // Fetched once, as both the question and the failure message need it.
    CString name = GetLanguageFullName(displayLanguage);
    CString question;
    question.Format(MapStringId(2438), static_cast<const char*>(name));
    if (AfxMessageBox(question, MB_YESNO | MB_ICONQUESTION, 2438) != IDYES) return false;
    if (RemoveLanguageFromData(displayLanguage)) {
        // The removed language can no longer be shown, so the view returns to the default.
        SetDisplayLanguage(0);
        return true;
    }
    CString text;
    text.Format(MapStringId(2439), static_cast<const char*>(name));
    AfxMessageBox(text, MB_ICONHAND, 2439);
    return false;
}

// An override can substitute other texts for the ids used here. The message boxes still get the
// unmapped id as their help id.
UINT CItemView::MapStringId(UINT id) { return id; }

CString CItemView::GetString(UINT id)
{
    CString text;
    if (!text.LoadString(MapStringId(id))) text.Empty();
    return text;
}
