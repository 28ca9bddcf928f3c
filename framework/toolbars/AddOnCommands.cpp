// Add-on commands: programs, documents or addresses that an installation lists in "addOns.ini"
// beside the settings file, shown as toolbar buttons (ids 1975 on) or menu items (ids 1950 on)
// and opened with the desktop's default action.
#include "framework/toolbars/ToolbarManager.h"

#include "framework/core/CAFWinApp.h"
#include "framework/toolbars/CAFToolbar.h"
#include "gdiplus/Bitmap.h"
#include "mfc/WinApp.h"
#include "shell/ShellExecute.h"
#include "win32/kernel/CodePage.h"
#include "win32/kernel/Files.h"
#include "win32/kernel/Profile.h"
#include "win32/user/Menu.h"
#include "win32/user/WindowPos.h"

#include <memory>

namespace {

constexpr char kAddOnFile[] = "addOns.ini";
// Commands from 1975 on belong to the toolbar list and those from 1950 to 1974 to the menu list.
// The index in the list is the distance from the first id, so 1977 is toolbar entry 2.
constexpr UINT kFirstMenuAddOn = 1950;
constexpr UINT kFirstToolBarAddOn = 1975;
constexpr UINT kLastAddOn = 1999;
constexpr UINT kConfigManagerCommand = 2140;
constexpr UINT kVersionStringId = 2403;
constexpr char kVersionTag[] = "${version}";
constexpr char kDefaultVersion[] = "Version 4.0.916";
constexpr DWORD kValueMax = 2048;

// A value of the add-on file; false when it is missing or empty.
bool ReadValue(LPCSTR section, LPCSTR key, LPCSTR file, CString& value)
{
    char buffer[kValueMax] = {};
    // A missing key and an empty value both give 0. The value is overwritten either way, so
    // nothing carries over from the previous section when the caller reuses its strings. Longer
    // values are cut at 2047 characters.
    const DWORD n = ::GetPrivateProfileStringA(section, key, "", buffer, kValueMax, file);
    value = buffer;
    return n > 0;
}

// The caller owns the returned bitmap. GDI+ reports an unreadable file through the status of the
// constructed object, so the object is checked after construction and freed by the unique_ptr when
// it is of no use.
Gdiplus::Bitmap* LoadIcon(const CString& path)
{
    if (path.IsEmpty()) return nullptr;
    const std::wstring wide = korvelin::AnsiToWide(path.GetString());
    auto bitmap = std::make_unique<Gdiplus::Bitmap>(wide.c_str());
    if (bitmap->GetLastStatus() != Gdiplus::Ok || bitmap->GetWidth() == 0) return nullptr;
    return bitmap.release();
}

}  // namespace

// Replaces the first tag only and leaves text without a tag alone. A leading "V. " in either case
// is dropped from the version, so "V. 5.2" turns "app ${version}" into "app 5.2".
void ReplaceVersionTag(CString& text)
{
    const int at = text.Find(kVersionTag);
    if (at < 0) return;
    CString version;
    AFLoadString(kVersionStringId, version);
    if (version.IsEmpty()) version = kDefaultVersion;
    if (version.GetLength() >= 3 && version.Left(3).CompareNoCase("V. ") == 0) version = version.Mid(3);
    // sizeof counts the terminating zero, hence the minus one: the tag is 10 characters long.
    const int tagLength = static_cast<int>(sizeof kVersionTag - 1);
    text = text.Left(at) + version + text.Mid(at + tagLength);
}

CString CAFToolBarManager::GetAddOnFolder() const
{
    CWinApp* app = AfxGetApp();
    const CString settings = app && app->m_pszProfileName ? app->m_pszProfileName : "";
    const int slash = settings.ReverseFind('\\');
    // The backslash is kept so that callers can append a file name directly: "C:\Data\app.ini"
    // gives "C:\Data\".
    return slash < 0 ? CString() : settings.Left(slash + 1);
}

void CAFToolBarManager::ClearAddOns()
{
    // The toolbar records hold their images by raw pointer, so these are freed before the list
    // drops the records.
    for (AFAddOnRecord& record : m_toolBarAddOns) delete record.image;
    m_toolBarAddOns.clear();
    m_menuAddOns.clear();
}

// Section numbers must run without gaps: the first one without a title ends its loop. A section
// that has a title but lacks a usable icon or a command is only skipped. Records are appended, so
// a repeated read needs ClearAddOns first.
void CAFToolBarManager::ReadAddOns()
{
    const CString folder = GetAddOnFolder();
    const CString file = folder + kAddOnFile;
    CString title, status, icon, run, parameter, section;
    for (UINT i = 0;; ++i) {
        section.Format("Addon%u", i);
        if (!ReadValue(section, "Title", file, title)) break;
        ReadValue(section, "StatusMessage", file, status);
        if (!ReadValue(section, "Icon", file, icon)) continue;
        // The icon path is tried as written, then relative to the add-on folder.
        Gdiplus::Bitmap* image = LoadIcon(icon);
        if (!image) image = LoadIcon(folder + icon);
        if (!image) continue;
        if (!ReadValue(section, "Run", file, run)) {
            delete image;
            continue;
        }
        ReadValue(section, "Parameter", file, parameter);
        const int placement = static_cast<int>(::GetPrivateProfileIntA(section, "Placement", 1, file));
        AddToolBarAddOn(title, status, run, parameter, image, placement);
    }
    for (UINT i = 0;; ++i) {
        section.Format("Menu%u", i);
        if (!ReadValue(section, "Title", file, title)) break;
        ReadValue(section, "StatusMessage", file, status);
        if (!ReadValue(section, "Run", file, run)) continue;
        ReadValue(section, "Parameter", file, parameter);
        const int placement = static_cast<int>(::GetPrivateProfileIntA(section, "Placement", 1, file));
        AddMenuAddOn(title, status, run, parameter, placement);
    }
    // Has to follow the loop above, because each menu receives the complete add-on list in one
    // pass.
    for (const AFMenuRecord& record : m_menus)
        for (HMENU menu : record.menuHandles) InsertAddOnMenuItems(menu);
}

// Takes over the image on every path: an early return frees it, and success passes it to the
// record. The bar clones the bitmap, so the record's own copy stays with the list.
void CAFToolBarManager::AddToolBarAddOn(const CString& title, const CString& status, CString run, CString parameter,
                                        Gdiplus::Bitmap* image, int placement)
{
    std::unique_ptr<Gdiplus::Bitmap> owned(image);
    if (placement <= 0) return;
    CAFWinApp* app = AFGetApp();
    int count = 0;
    const UINT* bars = app ? app->GetAddOnToolBarIds(count) : nullptr;
    if (!bars || count > placement) return;
    AFToolBarRecord* record = FindRecord(bars[0]);
    if (!record) return;
    // Taken before the record is appended, so the new record's index and its command id match.
    const UINT command = kFirstToolBarAddOn + static_cast<UINT>(m_toolBarAddOns.size());
    ReplaceVersionTag(run);
    ReplaceVersionTag(parameter);
    AFAddOnRecord addOn{title, status, run, parameter, owned.release()};
    m_toolBarAddOns.push_back(addOn);
    const CString tooltip = status.IsEmpty() ? title : status + "\n" + title;
    if (record->bar) record->bar->InsertImageItem(0, command, addOn.image, tooltip);
}

void CAFToolBarManager::AddMenuAddOn(const CString& title, const CString& status, CString run, CString parameter,
                                     int placement)
{
    if (placement != 1) return;
    ReplaceVersionTag(run);
    ReplaceVersionTag(parameter);
    m_menuAddOns.push_back(AFAddOnRecord{title, status, run, parameter, nullptr});
}

void CAFToolBarManager::InsertAddOnMenuItems(HMENU menu)
{
    if (m_menuAddOns.empty() || !menu) return;
    int last = ::GetMenuItemCount(menu) - 1;
    if (last < 0) return;
    // The add-ons go into the last popup of the menu; a trailing configuration command is stepped
    // over to find it.
    if (::GetMenuItemID(menu, last) == kConfigManagerCommand) --last;
    HMENU popup = last >= 0 ? ::GetSubMenu(menu, last) : nullptr;
    if (!popup) return;
    const int k = ::GetMenuItemCount(popup);
    // The separator goes in front of the last two entries. With 5 entries it lands at 3 and the
    // add-ons start at 4, which leaves the former entries 3 and 4 at the end.
    const UINT at = static_cast<UINT>(k > 1 ? k - 2 : 0);
    ::InsertMenuA(popup, at, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
    for (size_t i = 0; i < m_menuAddOns.size(); ++i)
        ::InsertMenuA(popup, at + 1 + static_cast<UINT>(i), MF_BYPOSITION | MF_STRING, kFirstMenuAddOn + i,
                      m_menuAddOns[i].title);
}

// The current directory is set first because the start below passes no directory of its own, so
// relative paths in an add-on resolve against the add-on folder.
void CAFToolBarManager::RunAddOn(UINT command)
{
    ::SetCurrentDirectoryA(GetAddOnFolder());
    const AFAddOnRecord* addOn = nullptr;
    if (command >= kFirstToolBarAddOn) {
        const size_t index = command - kFirstToolBarAddOn;
        if (index < m_toolBarAddOns.size()) addOn = &m_toolBarAddOns[index];
    } else if (command >= kFirstMenuAddOn) {
        const size_t index = command - kFirstMenuAddOn;
        if (index < m_menuAddOns.size()) addOn = &m_menuAddOns[index];
    }
    if (!addOn) return;
    CWnd* main = AfxGetMainWnd();
    // The result is not reported: a failed start shows nothing.
    ::ShellExecuteA(main ? main->GetSafeHwnd() : nullptr, nullptr, addOn->run, addOn->parameter, nullptr, SW_SHOWDEFAULT);
}

// Leaves the text untouched for a command outside the range or without a record, and uses the
// title when the add-on has no status message.
void CAFToolBarManager::GetAddOnStatusText(UINT command, CString& text)
{
    if (command < kFirstMenuAddOn || command > kLastAddOn) return;
    const std::vector<AFAddOnRecord>& list = command < kFirstToolBarAddOn ? m_menuAddOns : m_toolBarAddOns;
    const size_t index = command - (command < kFirstToolBarAddOn ? kFirstMenuAddOn : kFirstToolBarAddOn);
    if (index >= list.size()) return;
    text = list[index].statusMessage.IsEmpty() ? list[index].title : list[index].statusMessage;
}
