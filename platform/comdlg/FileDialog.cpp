/*
 * Runs a modal open or save dialog from a template built in memory, with its controls created in
 * code. Run checks the caller's record, derives filters, folder and name, then enters the modal
 * loop; mainProc hands messages to handleMain, and childProc passes those of the child dialog to
 * the caller's hook. Folder changes go through navigate, which replaces folder_ and entries_
 * together and refills the list, so that list indices are indices into entries_. A confirmed name
 * goes from onOk through ResolveName to accept, which fills in the record and asks the hook before
 * closing.
 */
#include "comdlg/FileDialog.h"

#include "comdlg/FileDialogLayout.h"
#include "comdlg/FileNameResolver.h"
#include "comdlg/FilePath.h"
#include "comctl/CommCtrl.h"
#include "win32/controls/Controls.h"
#include "win32/kernel/CodePage.h"
#include "win32/kernel/Files.h"
#include "win32/kernel/Resources.h"
#include "win32/user/User.h"

#include <algorithm>
#include <cstddef>

namespace korvelin::comdlg {

namespace {

// Window property under which the dialog and its child each keep a pointer to their FileDialog, so
// that the static procedures can find the object.
constexpr const char* kSelfProperty = "KorvelinFileDialog";

// The dialog whose windows are being created on this thread (their first messages come before
// the property that names it is set).
thread_local FileDialog* t_creating = nullptr;

// Texts of the dialog (cp1252).
constexpr const char* kOpenTitle = "\xD6" "ffnen";
constexpr const char* kSaveTitle = "Speichern unter";
constexpr const char* kLookIn = "Suchen &in:";
constexpr const char* kSaveIn = "Speichern &in:";
constexpr const char* kFileName = "Datei&name:";
constexpr const char* kFileType = "Datei&typ:";
constexpr const char* kOpenButton = "\xD6" "&ffnen";
constexpr const char* kSaveButton = "&Speichern";
constexpr const char* kCancelButton = "Abbrechen";
constexpr const char* kHelpButton = "&Hilfe";
constexpr const char* kReadOnly = "Schreibgesch\xFC" "tzt \xF6" "ffnen";
constexpr const char* kUpText = "\x5E";  // an arrow pointing up

// A dialog template in memory: no controls, the dialog's title and font.
class TemplateWriter {
public:
    // Low word first, the order in which a little-endian reader expects the 32-bit fields of a
    // template.
    void dword(DWORD v)
    {
        word(static_cast<WORD>(v & 0xFFFF));
        word(static_cast<WORD>(v >> 16));
    }
    // Low byte first: 0x1234 is stored as 34 12.
    void word(WORD v)
    {
        bytes_.push_back(static_cast<BYTE>(v & 0xFF));
        bytes_.push_back(static_cast<BYTE>(v >> 8));
    }
    // Template strings are UTF-16, so each cp1252 byte is widened to one word and a zero word ends
    // the text. The loop variable is unsigned so that bytes above 0x7F, such as the umlauts in the
    // titles, do not turn negative.
    void text(const std::string& ansi)
    {
        for (unsigned char c : ansi) word(static_cast<WORD>(Cp1252ToUnicode(c)));
        word(0);
    }
    std::vector<BYTE> take() { return std::move(bytes_); }

private:
    std::vector<BYTE> bytes_;
};

// Writes the fields in the fixed order of a DLGTEMPLATE: style, extended style, item count,
// position, size, menu, class, title, and then the font. The order must not change, since the
// reader finds each field only by its position. cx and cy are in dialog units, not pixels.
std::vector<BYTE> makeTemplate(DWORD style, const std::string& title, short cx, short cy)
{
    TemplateWriter w;
    // DS_SETFONT announces the point size and face name written at the end; without it they would
    // not be read as part of the template.
    w.dword(style | DS_SETFONT);
    w.dword(0);
    w.word(0);  // no items
    w.word(0);
    w.word(0);
    w.word(static_cast<WORD>(cx));
    w.word(static_cast<WORD>(cy));
    w.word(0);  // no menu
    w.word(0);  // the dialog class
    w.text(title);
    // The font's point size, which has to come directly before its face name.
    w.word(8);
    w.text("MS Shell Dlg");
    return w.take();
}

// Copies as much as fits and always terminates: "abcdef" into 4 bytes gives "abc" and the zero. A
// null buffer or a zero size is left alone, which lets the CDM_GET queries ask for a length only.
void copyOut(const std::string& text, char* buffer, size_t size)
{
    if (!buffer || size == 0) return;
    size_t n = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
}

// Removes leading dots only: ".txt" becomes "txt" and "tar.gz" stays as it is. Null, an empty text
// and a text of nothing but dots all give an empty string.
std::string stripDots(const char* ext)
{
    std::string s = ext ? ext : "";
    size_t dots = s.find_first_not_of('.');
    return dots == std::string::npos ? std::string() : s.substr(dots);
}

bool folderExists(const std::string& path)
{
    DWORD a = GetFileAttributesA(path.c_str());
    // The failure value has all bits set, so the directory bit alone would take a missing path for
    // a folder.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

std::string currentDirectory()
{
    char buffer[MAX_PATH * 4];
    DWORD n = GetCurrentDirectoryA(sizeof buffer, buffer);
    // The call answers 0 on failure and the size it needs when the buffer is too small; both cases
    // fall back to the root of C:.
    return n > 0 && n < sizeof buffer ? std::string(buffer, n) : std::string("C:\\");
}

// Creates a visible child control at a dummy place and size; layout gives it its real rectangle
// later. For a child window the menu argument carries the control id.
HWND create(const char* cls, const char* text, DWORD style, HWND parent, int id, HFONT font)
{
    HWND h = CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    // A new control uses the system font until it is told otherwise, so the dialog's font has to
    // be sent to each one.
    if (h && font) SendMessageA(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return h;
}

// The list's two pictures: a folder (a tabbed yellow box) and a file (a white page).
HIMAGELIST makeIcons(int size)
{
    HIMAGELIST icons = ImageList_Create(size, size, ILC_COLOR32 | ILC_MASK, 2, 0);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = size * 2;
    // A negative height makes the bitmap top-down, so row 0 is the upper edge.
    bi.bmiHeader.biHeight = -size;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP strip = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, strip);
    // The strip is first filled with this colour, which is turned into the mask further down. The
    // pictures themselves must not use it, or those pixels would become transparent.
    const COLORREF key = RGB(255, 0, 255);
    RECT all{0, 0, size * 2, size};
    HBRUSH keyBrush = CreateSolidBrush(key);
    FillRect(dc, &all, keyBrush);
    DeleteObject(keyBrush);
    auto box = [dc](int l, int t, int r, int b, COLORREF fill, COLORREF line) {
        HBRUSH br = CreateSolidBrush(fill);
        HPEN pen = CreatePen(PS_SOLID, 1, line);
        HGDIOBJ ob = SelectObject(dc, br), op = SelectObject(dc, pen);
        Rectangle(dc, l, t, r, b);
        SelectObject(dc, ob);
        SelectObject(dc, op);
        DeleteObject(br);
        DeleteObject(pen);
    };
    int s = size;
    // With size 16 the folder's body is the box 1,4 to 15,14 and its tab 1,2 to 8,5. The page goes
    // into the second cell, which starts at x = 16, as 19,1 to 29,15.
    box(1, s / 4, s - 1, s - 2, RGB(240, 200, 80), RGB(160, 120, 30));
    box(1, s / 8, s / 2, s / 4 + 1, RGB(240, 200, 80), RGB(160, 120, 30));
    box(s + 3, 1, 2 * s - 3, s - 1, RGB(255, 255, 255), RGB(110, 110, 110));
    // The bitmap has to leave the device context before the image list can work with it.
    SelectObject(dc, old);
    DeleteDC(dc);
    // The strip is twice as wide as one image, so it is cut into image 0 (folder) and image 1
    // (file), the numbers fillList uses. The list keeps copies, hence the strip can be deleted
    // afterwards.
    ImageList_AddMasked(icons, strip, key);
    DeleteObject(strip);
    return icons;
}

// Moves a control by id without changing its z-order, which is also the tab order. An id that is
// not there is skipped.
void place(HWND dialog, int id, const RECT& r)
{
    if (HWND h = GetDlgItem(dialog, id))
        SetWindowPos(h, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

FileDialog::FileDialog(OPENFILENAMEA& ofn, bool save) : ofn_(ofn), save_(save) {}

// Checks the record before any window exists. On failure error_ holds the reason that
// CommDlgExtendedError reports.
bool FileDialog::validate()
{
    DWORD size = ofn_.lStructSize;
    // Accepts the full record, the record without its last three fields, and the two fixed 32-bit
    // sizes, which differ from sizeof where pointers are wider.
    if (size != sizeof(OPENFILENAMEA) && size != offsetof(OPENFILENAMEA, pvReserved) &&
        size != OPENFILENAME_SIZE_VERSION_400A && size != OPENFILENAME_SIZE_VERSION_500A) {
        error_ = CDERR_STRUCTSIZE;
        return false;
    }
    if (!ofn_.lpstrFile || ofn_.nMaxFile == 0) {
        error_ = CDERR_INITIALIZATION;
        return false;
    }
    if ((ofn_.Flags & OFN_ENABLEHOOK) && !ofn_.lpfnHook) {
        error_ = CDERR_NOHOOK;
        return false;
    }
    // A null template is a failure only when one of the three flags asked for a child dialog;
    // childTemplate has then already set error_. Without those flags null just means that there is
    // no child.
    return childTemplate() != nullptr || !(ofn_.Flags & (OFN_ENABLEHOOK | OFN_ENABLETEMPLATE | OFN_ENABLETEMPLATEHANDLE));
}

// Picks the child's template by precedence: a template in memory, then a named resource, then an
// empty one for a hook alone. Both validate and createChild call it, so it must give the same
// answer twice. Null means either that no child is wanted or that error_ has been set.
const void* FileDialog::childTemplate()
{
    if (ofn_.Flags & OFN_ENABLETEMPLATEHANDLE) {
        if (!ofn_.hInstance) error_ = CDERR_NOHINSTANCE;
        // With this flag hInstance is not a module but the template itself, so it is returned as
        // it is.
        return ofn_.hInstance;
    }
    if (ofn_.Flags & OFN_ENABLETEMPLATE) {
        if (!ofn_.lpTemplateName) {
            error_ = CDERR_NOTEMPLATE;
            return nullptr;
        }
        HRSRC res = FindResourceA(ofn_.hInstance, ofn_.lpTemplateName, RT_DIALOG);
        if (!res) {
            error_ = CDERR_FINDRESFAILURE;
            return nullptr;
        }
        HGLOBAL data = LoadResource(ofn_.hInstance, res);
        const void* bytes = data ? LockResource(data) : nullptr;
        if (!bytes) error_ = CDERR_LOADRESFAILURE;
        return bytes;
    }
    if (ofn_.Flags & OFN_ENABLEHOOK) {
        // The hook gets an empty child dialog of its own.
        if (emptyTemplate_.empty()) emptyTemplate_ = makeTemplate(WS_CHILD | DS_CONTROL | DS_3DLOOK, "", 0, 0);
        // The template is built once and kept in a member, so the pointer stays valid after the
        // return.
        return emptyTemplate_.data();
    }
    return nullptr;
}

// Derives the starting filter, folder and name from the record before the dialog is created;
// initDialog later puts them into the controls.
void FileDialog::initialState()
{
    filters_ = ParseFilter(ofn_.lpstrFilter);
    // At least one filter must exist, because patterns and onOk index filters_ without checking
    // for an empty vector.
    if (filters_.empty()) filters_.push_back(FilterEntry{"", {"*.*"}});
    // The record counts from 1 and filterIndex_ from 0. With three filters, 2 becomes 1, while 0
    // and 4 are out of range and select the first.
    filterIndex_ = ofn_.nFilterIndex >= 1 && ofn_.nFilterIndex <= filters_.size() ? ofn_.nFilterIndex - 1 : 0;
    // Null and empty are kept apart: an empty extension still counts as given, and accept then
    // compares the chosen name's extension with it.
    hasDefaultExtension_ = ofn_.lpstrDefExt != nullptr;
    defaultExtension_ = stripDots(ofn_.lpstrDefExt);

    // The name given: an absolute path in an existing folder opens that folder; anything else
    // stays in the name field as it is.
    std::string given(ofn_.lpstrFile, strnlen(ofn_.lpstrFile, ofn_.nMaxFile));
    folder_.clear();
    if (IsAbsolutePath(given)) {
        std::string full = CombinePath(currentDirectory(), given);
        if (folderExists(full)) {
            folder_ = full;
            given.clear();
        } else if (folderExists(ParentFolder(full))) {
            // For "C:\data\a.txt", where C:\data exists and a.txt is not a folder, the dialog
            // opens C:\data with "a.txt" in the name field.
            folder_ = ParentFolder(full);
            given = full.substr(NameOffset(full));
        }
    }
    // The initial directory counts only when the given name did not settle the folder. If it does
    // not exist it is ignored, and the current directory is used.
    if (folder_.empty() && ofn_.lpstrInitialDir && *ofn_.lpstrInitialDir) {
        std::string dir = CombinePath(currentDirectory(), ofn_.lpstrInitialDir);
        if (folderExists(dir)) folder_ = dir;
    }
    if (folder_.empty()) folder_ = CombinePath(currentDirectory(), "");
    initialName_ = given;
}

// Returns TRUE only when accept ended the dialog with IDOK. After a cancel error_ is still 0,
// which is how the caller tells it from a failure.
BOOL FileDialog::Run()
{
    error_ = 0;
    if (!validate()) return FALSE;
    // The window classes must be registered before createControls makes windows of them.
    controls::RegisterStandardControls();
    InitCommonControls();
    initialState();
    std::string caption = title();
    // The size of 10 by 10 is only a start; placeChild sets the real one once the font and the
    // child are known.
    std::vector<BYTE> tmpl = makeTemplate(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN | DS_MODALFRAME | DS_3DLOOK |
                                              ((ofn_.Flags & OFN_ENABLESIZING) ? WS_THICKFRAME : 0),
                                          caption, 10, 10);
    // Remembered so that OFN_NOCHANGEDIR can restore it, even if the current directory changed
    // while the dialog was open.
    std::string startFolder = currentDirectory();
    // Saved and restored rather than cleared, so that a dialog opened on the same thread while
    // this one is running does not lose the outer one's pointer.
    FileDialog* outer = t_creating;
    t_creating = this;
    INT_PTR result = DialogBoxIndirectParamA(nullptr, reinterpret_cast<LPCDLGTEMPLATEA>(tmpl.data()), ofn_.hwndOwner,
                                             mainProc, reinterpret_cast<LPARAM>(this));
    t_creating = outer;
    // -1 means that the dialog could not be run. A more precise reason recorded earlier is kept.
    if (result == -1 && !error_) error_ = CDERR_DIALOGFAILURE;
    if (result != IDOK) return FALSE;
    // Without OFN_NOCHANGEDIR the folder the file was chosen in becomes the current one.
    if (!(ofn_.Flags & OFN_NOCHANGEDIR)) SetCurrentDirectoryA(folder_.c_str());
    else SetCurrentDirectoryA(startFolder.c_str());
    return TRUE;
}

// Serves as the caption and as the title of the message boxes. An empty title counts as none.
std::string FileDialog::title() const
{
    if (ofn_.lpstrTitle && *ofn_.lpstrTitle) return ofn_.lpstrTitle;
    return save_ ? kSaveTitle : kOpenTitle;
}

// The object arrives as the lParam of WM_INITDIALOG and is stored on the window. Messages before
// that one find no object and get default handling.
INT_PTR FileDialog::mainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* self = static_cast<FileDialog*>(GetPropA(hwnd, kSelfProperty));
    if (!self && msg == WM_INITDIALOG) {
        self = reinterpret_cast<FileDialog*>(lParam);
        SetPropA(hwnd, kSelfProperty, self);
        self->dialog_ = hwnd;
    }
    if (!self) return FALSE;
    // The property is removed when the window goes away. The current message can still be handled,
    // because self was read before.
    if (msg == WM_NCDESTROY || msg == WM_DESTROY) RemovePropA(hwnd, kSelfProperty);
    return self->handleMain(msg, wParam, lParam);
}

// The child's creation parameter is the caller's record, not this object, so the first message
// takes the object from t_creating. From then on the property answers, and t_creating no longer
// matters for this window.
INT_PTR FileDialog::childProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* self = static_cast<FileDialog*>(GetPropA(hwnd, kSelfProperty));
    if (!self) {
        self = t_creating;
        if (!self) return FALSE;
        SetPropA(hwnd, kSelfProperty, self);
    }
    if (msg == WM_NCDESTROY || msg == WM_DESTROY) RemovePropA(hwnd, kSelfProperty);
    // A child made from a template without a hook has no procedure of the caller's, so its
    // messages get default handling.
    if (!(self->ofn_.Flags & OFN_ENABLEHOOK)) return FALSE;
    // The hook sees WM_INITDIALOG with the caller's record.
    LPARAM param = msg == WM_INITDIALOG ? reinterpret_cast<LPARAM>(&self->ofn_) : lParam;
    return static_cast<INT_PTR>(self->ofn_.lpfnHook(hwnd, msg, wParam, param));
}

// Follows the dialog procedure convention: TRUE means handled, and a real result, such as a text
// length, goes through DWLP_MSGRESULT.
INT_PTR FileDialog::handleMain(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_INITDIALOG:
        initDialog();
        return FALSE;  // the focus is set
    case WM_COMMAND: {
        int id = LOWORD(wParam);
        WORD code = HIWORD(wParam);
        switch (id) {
        case IDOK: onOk(); return TRUE;
        case IDCANCEL: EndDialog(dialog_, IDCANCEL); return TRUE;
        case pshHelp:
            // The hook is told first, then the owner, which receives the registered message with
            // the dialog's handle and the record.
            notify(CDN_HELP);
            if (ofn_.hwndOwner) SendMessageA(ofn_.hwndOwner, RegisterWindowMessageA(HELPMSGSTRINGA), reinterpret_cast<WPARAM>(dialog_),
                                             reinterpret_cast<LPARAM>(&ofn_));
            return TRUE;
        case kUpButtonId: {
            std::string parent = ParentFolder(folder_);
            if (!parent.empty()) navigate(parent);
            return TRUE;
        }
        case cmb1:
            if (code == CBN_SELCHANGE) filterChanged();
            return TRUE;
        case cmb2:
            if (code == CBN_SELCHANGE) {
                LRESULT sel = SendDlgItemMessageA(dialog_, cmb2, CB_GETCURSEL, 0, 0);
                std::vector<std::string> chain = FolderChain(folder_);
                // The combo's rows were filled from FolderChain(folder_), so the selected row is
                // an index into the same chain. Picking the current folder again does nothing.
                if (sel >= 0 && static_cast<size_t>(sel) < chain.size() && chain[static_cast<size_t>(sel)] != folder_)
                    navigate(chain[static_cast<size_t>(sel)]);
            }
            return TRUE;
        default: return FALSE;
        }
    }
    case WM_NOTIFY: {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        if (!hdr || hdr->idFrom != static_cast<UINT_PTR>(lst1)) return FALSE;
        if (hdr->code == LVN_ITEMCHANGED) {
            auto* change = reinterpret_cast<NMLISTVIEW*>(lParam);
            // Passes only when an item becomes selected. With old state 1 (focused) and new state
            // 3 (focused and selected), 3 & ~1 & 2 is 2; losing the selection or moving just the
            // focus gives 0.
            if ((change->uChanged & LVIF_STATE) && (change->uNewState & ~change->uOldState & LVIS_SELECTED))
                listSelectionChanged();
        } else if (hdr->code == LVN_ITEMACTIVATE) {
            listActivated();
        }
        // Returning TRUE makes the dialog manager answer with this value, so it must not keep one
        // left by an earlier message.
        SetWindowLongPtrA(dialog_, DWLP_MSGRESULT, 0);
        return TRUE;
    }
    case WM_SIZE:
        // placeChild resizes the window while the dialog is still being set up; initDone_ keeps
        // that from starting a layout early. A minimized window has no useful client area.
        if (wParam != SIZE_MINIMIZED && initDone_) layout();
        return FALSE;
    case WM_GETMINMAXINFO: {
        auto* mm = reinterpret_cast<MINMAXINFO*>(lParam);
        // The size from placeChild becomes the smallest one the user can drag to, converted from
        // client area to outer window. While the width is still 0, no limit is set.
        if (mm && clientSize_.cx > 0) {
            RECT r{0, 0, clientSize_.cx, clientSize_.cy};
            AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongA(dialog_, GWL_STYLE)), FALSE,
                               static_cast<DWORD>(GetWindowLongA(dialog_, GWL_EXSTYLE)));
            mm->ptMinTrackSize = POINT{r.right - r.left, r.bottom - r.top};
        }
        return TRUE;
    }
    default:
        if (msg >= CDM_FIRST && msg <= CDM_SETDEFEXT) {
            // The sender needs the number from query, but the procedure's own return value only
            // says whether the message was handled.
            SetWindowLongPtrA(dialog_, DWLP_MSGRESULT, query(msg, wParam, lParam));
            return TRUE;
        }
        return FALSE;
    }
}

// The order matters: base units first, then the controls, then the child, which placeChild
// measures to set clientSize_, and layout last, which relies on that size.
void FileDialog::initDialog()
{
    // A dialog unit is a quarter of the font's base width and an eighth of its base height, so
    // mapping 4 by 8 units yields the base units in pixels.
    RECT units{0, 0, 4, 8};
    MapDialogRect(dialog_, &units);
    baseX_ = units.right;
    baseY_ = units.bottom;
    createControls();
    createChild();
    placeChild();
    layout();
    initDone_ = true;
    SetDlgItemTextA(dialog_, edt1, initialName_.c_str());
    // The folder is the one already in folder_, so navigate sees no change and sends nothing. The
    // first CDN_FOLDERCHANGE is sent below, after CDN_INITDONE.
    navigate(folder_);
    // Centred over the owner, or on the screen.
    RECT w, around;
    GetWindowRect(dialog_, &w);
    // The caller may pass a child window as owner; the dialog is centred over its top-level
    // window.
    HWND owner = ofn_.hwndOwner ? GetAncestor(ofn_.hwndOwner, GA_ROOT) : nullptr;
    if (!owner || !GetWindowRect(owner, &around)) {
        MONITORINFO mi{sizeof mi, {}, {}, 0};
        GetMonitorInfoA(MonitorFromWindow(dialog_, MONITOR_DEFAULTTOPRIMARY), &mi);
        around = mi.rcWork;
    }
    // An owner from x = 100 to 900 and a dialog 400 wide give 100 + (800 - 400) / 2 = 300.
    SetWindowPos(dialog_, nullptr, around.left + (around.right - around.left - (w.right - w.left)) / 2,
                 around.top + (around.bottom - around.top - (w.bottom - w.top)) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Sent only now, when all controls are filled and placed, so the hook can query and change
    // them.
    notify(CDN_INITDONE);
    notify(CDN_FOLDERCHANGE);
    HWND edit = GetDlgItem(dialog_, edt1);
    SetFocus(edit);
    // Selects the whole name, so that typing replaces it.
    SendMessageA(edit, EM_SETSEL, 0, -1);
}

void FileDialog::createControls()
{
    auto font = reinterpret_cast<HFONT>(SendMessageA(dialog_, WM_GETFONT, 0, 0));
    // In tab order.
    create("Static", save_ ? kSaveIn : kLookIn, SS_LEFT, dialog_, stc4, font);
    create("ComboBox", "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, dialog_, cmb2, font);
    create("Button", kUpText, BS_PUSHBUTTON | WS_TABSTOP, dialog_, kUpButtonId, font);
    HWND list = create(WC_LISTVIEWA, "", LVS_LIST | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP, dialog_, lst1, font);
    // Without LVS_SHAREIMAGELISTS the list view owns the image list and destroys it with itself.
    SendMessageA(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(makeIcons(16)));
    create("Static", kFileName, SS_LEFT, dialog_, stc3, font);
    create("Edit", "", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, dialog_, edt1, font);
    create("Static", kFileType, SS_LEFT, dialog_, stc2, font);
    create("ComboBox", "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, dialog_, cmb1, font);
    HWND readOnly = create("Button", kReadOnly, BS_AUTOCHECKBOX | WS_TABSTOP, dialog_, chx1, font);
    create("Button", save_ ? kSaveButton : kOpenButton, BS_DEFPUSHBUTTON | WS_TABSTOP, dialog_, IDOK, font);
    create("Button", kCancelButton, BS_PUSHBUTTON | WS_TABSTOP, dialog_, IDCANCEL, font);
    HWND help = create("Button", kHelpButton, BS_PUSHBUTTON | WS_TABSTOP, dialog_, pshHelp, font);
    SendMessageA(dialog_, DM_SETDEFID, IDOK, 0);
    // The box is hidden rather than left out, because accept still reads its state. An
    // OFN_READONLY passed in thus survives when the box is not shown.
    if (ofn_.Flags & OFN_HIDEREADONLY) ShowWindow(readOnly, SW_HIDE);
    SendMessageA(readOnly, BM_SETCHECK, (ofn_.Flags & OFN_READONLY) ? BST_CHECKED : BST_UNCHECKED, 0);
    if (!(ofn_.Flags & OFN_SHOWHELP)) ShowWindow(help, SW_HIDE);
    // The combo is not sorted, so its rows keep the order of filters_ and filterChanged can use
    // the row as an index.
    for (const FilterEntry& f : filters_) SendDlgItemMessageA(dialog_, cmb1, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.name.c_str()));
    SendDlgItemMessageA(dialog_, cmb1, CB_SETCURSEL, filterIndex_, 0);
}

// Creates the child while t_creating still points to this object, which childProc needs for its
// first message. Without a template child_ stays as it is, and the later steps skip the child.
void FileDialog::createChild()
{
    const void* tmpl = childTemplate();
    if (!tmpl) return;
    child_ = CreateDialogIndirectParamA(ofn_.hInstance, static_cast<LPCDLGTEMPLATEA>(tmpl), dialog_, childProc,
                                        reinterpret_cast<LPARAM>(&ofn_));
    if (!child_) return;
    // Under the standard controls, which it may surround.
    SetWindowLongA(child_, GWL_STYLE, GetWindowLongA(child_, GWL_STYLE) | WS_CLIPSIBLINGS);
    SetWindowPos(child_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// Works out the smallest client area that holds the standard controls and the child, stores it in
// clientSize_ and sizes the dialog for it. It runs once; later size changes are handled by layout,
// starting from the values stored here.
void FileDialog::placeChild()
{
    SIZE standard = StandardAreaSize(baseX_, baseY_);
    SIZE client = standard;
    if (child_) {
        RECT cr;
        GetWindowRect(child_, &cr);
        SIZE size{cr.right - cr.left, cr.bottom - cr.top};
        if (HWND placeholder = GetDlgItem(child_, stc32)) {
            // The standard controls go where the placeholder is; what lies right of it or
            // below it moves by as much as the placeholder grows.
            childHasStc32_ = true;
            RECT pr;
            GetWindowRect(placeholder, &pr);
            POINT tl{pr.left, pr.top};
            ScreenToClient(child_, &tl);
            RECT p{tl.x, tl.y, tl.x + (pr.right - pr.left), tl.y + (pr.bottom - pr.top)};
            // The placeholder grows but never shrinks: 300 wide for controls that need 400 gives
            // 100, and 500 wide gives 0.
            LONG dx = std::max<LONG>(standard.cx - (p.right - p.left), 0);
            LONG dy = std::max<LONG>(standard.cy - (p.bottom - p.top), 0);
            for (HWND c = GetWindow(child_, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
                if (c == placeholder) continue;
                RECT r;
                GetWindowRect(c, &r);
                POINT at{r.left, r.top};
                ScreenToClient(child_, &at);
                // A control counts as right of or below the placeholder by its upper left corner,
                // so one that merely reaches past the edge stays where it is.
                LONG mx = at.x >= p.right ? dx : 0, my = at.y >= p.bottom ? dy : 0;
                if (mx || my) SetWindowPos(c, nullptr, at.x + mx, at.y + my, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            }
            // Grown only after the loop, since the tests in it compare with the original edges.
            p.right += dx;
            p.bottom += dy;
            SetWindowPos(placeholder, nullptr, p.left, p.top, p.right - p.left, p.bottom - p.top, SWP_NOZORDER | SWP_NOACTIVATE);
            // The placeholder only marks the place; visible, it would lie behind the standard
            // controls.
            ShowWindow(placeholder, SW_HIDE);
            // Kept in the child's client coordinates. These also serve as the dialog's, because
            // layout puts such a child at 0,0.
            stc32_ = p;
            // The child grows with the placeholder and must at least enclose it.
            size.cx = std::max<LONG>(size.cx + dx, p.right);
            size.cy = std::max<LONG>(size.cy + dy, p.bottom);
            client = size;
        } else {
            // Below the standard controls.
            client = SIZE{std::max(standard.cx, size.cx), standard.cy + size.cy};
        }
        childSize_ = size;
        // Shows the child without activating it.
        ShowWindow(child_, SW_SHOWNA);
    }
    clientSize_ = client;
    RECT r{0, 0, client.cx, client.cy};
    AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongA(dialog_, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongA(dialog_, GWL_EXSTYLE)));
    SetWindowPos(dialog_, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Places everything for the current client size. Growth is measured against clientSize_, so the
// same window size gives the same layout however often it was changed before.
void FileDialog::layout()
{
    RECT client;
    GetClientRect(dialog_, &client);
    LONG dx = std::max<LONG>(client.right - clientSize_.cx, 0), dy = std::max<LONG>(client.bottom - clientSize_.cy, 0);
    RECT area{0, 0, client.right, client.bottom};
    if (child_ && childHasStc32_) {
        // The room gained goes to the standard controls; the child's controls right of them or
        // below them move along.
        area = RECT{stc32_.left, stc32_.top, stc32_.right + dx, stc32_.bottom + dy};
        // The controls already stand where the last layout left them, so they move by the
        // difference only: growth going from 30 to 50 moves them by 20, and going back to 30 by
        // -20.
        LONG moveX = dx - grown_.cx, moveY = dy - grown_.cy;
        HWND placeholder = GetDlgItem(child_, stc32);
        for (HWND c = GetWindow(child_, GW_CHILD); c && (moveX || moveY); c = GetWindow(c, GW_HWNDNEXT)) {
            if (c == placeholder) continue;
            RECT r;
            GetWindowRect(c, &r);
            POINT at{r.left, r.top};
            ScreenToClient(child_, &at);
            // Compared with the edges including the previous growth, which is where the moved
            // controls are now.
            LONG mx = at.x >= stc32_.right + grown_.cx ? moveX : 0, my = at.y >= stc32_.bottom + grown_.cy ? moveY : 0;
            if (mx || my) SetWindowPos(c, nullptr, at.x + mx, at.y + my, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        // Updated after the loop, because both the moves and the tests in it need the old value.
        grown_ = SIZE{dx, dy};
        SetWindowPos(child_, nullptr, 0, 0, childSize_.cx + dx, childSize_.cy + dy, SWP_NOZORDER | SWP_NOACTIVATE);
    } else if (child_) {
        // The child keeps its height at the bottom and the standard controls get the rest: 500
        // high with a child of 120 leaves 380.
        area.bottom = client.bottom - childSize_.cy;
        SetWindowPos(child_, nullptr, 0, area.bottom, client.right, childSize_.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // The last row is needed when either the read-only box or the help button is shown.
    bool bottomRow = !(ofn_.Flags & OFN_HIDEREADONLY) || (ofn_.Flags & OFN_SHOWHELP);
    StandardLayout l = LayoutStandardControls(area, baseX_, baseY_, bottomRow);
    place(dialog_, stc4, l.lookInLabel);
    place(dialog_, cmb2, l.folderCombo);
    place(dialog_, kUpButtonId, l.upButton);
    place(dialog_, lst1, l.fileList);
    place(dialog_, stc3, l.nameLabel);
    place(dialog_, edt1, l.nameEdit);
    place(dialog_, IDOK, l.okButton);
    place(dialog_, stc2, l.typeLabel);
    place(dialog_, cmb1, l.typeCombo);
    place(dialog_, IDCANCEL, l.cancelButton);
    place(dialog_, chx1, l.readOnlyBox);
    place(dialog_, pshHelp, l.helpButton);
    InvalidateRect(dialog_, nullptr, TRUE);
}

// A pattern typed into the name field takes precedence over the chosen filter, also in other
// folders, until a filter is picked from the combo. The reference is into a member and lasts only
// until that is changed.
const std::vector<std::string>& FileDialog::patterns() const
{
    return typedPatterns_.empty() ? filters_[filterIndex_].patterns : typedPatterns_;
}

// Reads the new folder into a local list first, so when that fails the old folder, list and combo
// stay as they are. Also used with the current folder to list it again after a filter change.
void FileDialog::navigate(const std::string& folder)
{
    std::vector<FolderEntry> entries;
    if (!ListFolder(folder, patterns(), (ofn_.Flags & OFN_FORCESHOWHIDDEN) != 0, entries)) {
        std::string text = folder + "\nAuf diesen Ordner kann nicht zugegriffen werden.";
        MessageBoxA(dialog_, text.c_str(), title().c_str(), MB_OK | MB_ICONWARNING);
        return;
    }
    // Compared before folder_ is overwritten; listing the same folder again must not be reported
    // as a folder change.
    bool changed = folder != folder_;
    folder_ = folder;
    entries_ = std::move(entries);
    fillList();
    fillFolderCombo();
    // At the top, where there is no parent, the "up" button is disabled.
    EnableWindow(GetDlgItem(dialog_, kUpButtonId), !ParentFolder(folder_).empty());
    if (changed && initDone_) notify(CDN_FOLDERCHANGE);
}

void FileDialog::fillList()
{
    HWND list = GetDlgItem(dialog_, lst1);
    // Redrawing is off while the list is rebuilt, so the items do not appear one by one.
    SendMessageA(list, WM_SETREDRAW, FALSE, 0);
    SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
    for (size_t i = 0; i < entries_.size(); ++i) {
        LVITEMA item{};
        item.mask = LVIF_TEXT | LVIF_IMAGE;
        // The item number equals the index into entries_; selectedEntry depends on this, so the
        // list must not be sorted by itself.
        item.iItem = static_cast<int>(i);
        item.pszText = const_cast<char*>(entries_[i].name.c_str());
        item.iImage = entries_[i].folder ? 0 : 1;
        SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
    }
    SendMessageA(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
}

void FileDialog::fillFolderCombo()
{
    HWND combo = GetDlgItem(dialog_, cmb2);
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    std::vector<std::string> chain = FolderChain(folder_);
    for (size_t i = 0; i < chain.size(); ++i) {
        // Two spaces per level show the nesting: the third row is indented by four.
        std::string text = std::string(i * 2, ' ') + DisplayName(chain[i]);
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    // The last row is the current folder. Setting the selection by message sends no CBN_SELCHANGE,
    // so this does not navigate again.
    SendMessageA(combo, CB_SETCURSEL, chain.empty() ? 0 : chain.size() - 1, 0);
}

// Returns an index into entries_, or -1 when nothing is selected. The upper bound is checked
// because navigate replaces entries_ before the list is refilled.
int FileDialog::selectedEntry() const
{
    LRESULT sel = SendDlgItemMessageA(dialog_, lst1, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED);
    return sel >= 0 && static_cast<size_t>(sel) < entries_.size() ? static_cast<int>(sel) : -1;
}

// Selecting a file copies its name into the name field; selecting a folder leaves the field alone,
// so a typed name is kept. The hook hears of both.
void FileDialog::listSelectionChanged()
{
    int sel = selectedEntry();
    if (sel >= 0 && !entries_[static_cast<size_t>(sel)].folder)
        SetDlgItemTextA(dialog_, edt1, entries_[static_cast<size_t>(sel)].name.c_str());
    notify(CDN_SELCHANGE);
}

void FileDialog::listActivated()
{
    int sel = selectedEntry();
    if (sel < 0) return;
    // Refers into entries_, which navigate replaces, so e must not be used after that call.
    const FolderEntry& e = entries_[static_cast<size_t>(sel)];
    if (e.folder) {
        navigate(CombinePath(folder_, e.name));
    } else {
        // An activated file takes the same way as a typed name, with all the checks of onOk.
        SetDlgItemTextA(dialog_, edt1, e.name.c_str());
        onOk();
    }
}

void FileDialog::filterChanged()
{
    LRESULT sel = SendDlgItemMessageA(dialog_, cmb1, CB_GETCURSEL, 0, 0);
    if (sel < 0 || static_cast<size_t>(sel) >= filters_.size()) return;
    filterIndex_ = static_cast<size_t>(sel);
    // Otherwise patterns would go on preferring the typed pattern to the filter just chosen.
    typedPatterns_.clear();
    // Written before CDN_TYPECHANGE is sent, so the hook finds the new index, counted from 1, in
    // the record.
    ofn_.nFilterIndex = static_cast<DWORD>(filterIndex_ + 1);
    navigate(folder_);
    notify(CDN_TYPECHANGE);
}

std::string FileDialog::nameText() const
{
    HWND edit = GetDlgItem(dialog_, edt1);
    int n = GetWindowTextLengthA(edit);
    // One more than the length for the terminator; resizing to the count really copied removes it
    // again. For "a.txt" that is 6 bytes, then 5.
    std::string text(static_cast<size_t>(std::max(n, 0)) + 1, '\0');
    text.resize(static_cast<size_t>(GetWindowTextA(edit, text.data(), n + 1)));
    return text;
}

// Collects the dialog's state into a request and carries out what ResolveName decides. Only the
// accepting cases can close the dialog; the others leave it open.
void FileDialog::onOk()
{
    // Enter on a folder of the list opens it.
    int sel = selectedEntry();
    // With the focus in the list, a selected folder wins over the name field, which may still hold
    // the name of a file selected earlier.
    if (GetFocus() == GetDlgItem(dialog_, lst1) && sel >= 0 && entries_[static_cast<size_t>(sel)].folder) {
        listActivated();
        return;
    }
    NameRequest request;
    request.folder = folder_;
    request.typed = nameText();
    request.save = save_;
    request.flags = ofn_.Flags;
    request.hasDefaultExtension = hasDefaultExtension_;
    request.defaultExtension = defaultExtension_;
    request.filterExtension = FilterExtension(filters_[filterIndex_]);
    NameResult r = ResolveName(request);
    HWND edit = GetDlgItem(dialog_, edt1);
    switch (r.action) {
    case NameAction::None:
        // With no name to act on, a selected folder is opened even when the focus is elsewhere;
        // otherwise nothing happens.
        if (sel >= 0 && entries_[static_cast<size_t>(sel)].folder) listActivated();
        return;
    case NameAction::Navigate:
        navigate(r.path);
        SetWindowTextA(edit, "");
        return;
    case NameAction::Filter:
        // Set before navigate, which lists the folder using patterns.
        typedPatterns_ = SplitPatterns(r.pattern);
        navigate(r.path);
        SetWindowTextA(edit, r.pattern.c_str());
        return;
    case NameAction::Reject:
        MessageBoxA(dialog_, r.message.c_str(), title().c_str(), MB_OK | MB_ICONWARNING);
        SetFocus(edit);
        // The name stays in the field, selected, so it can be corrected or typed over.
        SendMessageA(edit, EM_SETSEL, 0, -1);
        return;
    case NameAction::AskOverwrite:
        if (MessageBoxA(dialog_, r.message.c_str(), title().c_str(), MB_YESNO | MB_ICONWARNING) != IDYES) {
            SetFocus(edit);
            SendMessageA(edit, EM_SETSEL, 0, -1);
            return;
        }
        accept(r.path);
        return;
    case NameAction::Accept: accept(r.path); return;
    }
}

// Writes the choice into the caller's record and closes the dialog unless the hook objects. If it
// does, the record keeps these values until the next attempt overwrites them.
void FileDialog::accept(const std::string& path)
{
    // The terminator counts too: a path of 259 characters needs a buffer of 260.
    if (path.size() + 1 > ofn_.nMaxFile) {
        // The caller learns the size it needs from the buffer's first two bytes.
        if (ofn_.nMaxFile >= 2) {
            // Low byte first: a needed size of 300 is 0x012C and is stored as 2C 01. Sizes above
            // 65535 are reported as 65535.
            auto need = static_cast<WORD>(std::min<size_t>(path.size() + 1, 0xFFFF));
            ofn_.lpstrFile[0] = static_cast<char>(need & 0xFF);
            ofn_.lpstrFile[1] = static_cast<char>(need >> 8);
        }
        error_ = FNERR_BUFFERTOOSMALL;
        // Any result other than IDOK makes Run return FALSE; error_ then tells this case from a
        // cancel.
        EndDialog(dialog_, IDABORT);
        return;
    }
    copyOut(path, ofn_.lpstrFile, ofn_.nMaxFile);
    size_t nameAt = NameOffset(path);
    // The record's offsets are 16 bits wide, so larger ones are capped instead of wrapping around.
    ofn_.nFileOffset = static_cast<WORD>(std::min<size_t>(nameAt, 0xFFFF));
    ofn_.nFileExtension = static_cast<WORD>(std::min<size_t>(ExtensionOffset(path), 0xFFFF));
    if (ofn_.lpstrFileTitle) copyOut(path.substr(nameAt), ofn_.lpstrFileTitle, ofn_.nMaxFileTitle);
    if (IsDlgButtonChecked(dialog_, chx1) == BST_CHECKED) ofn_.Flags |= OFN_READONLY;
    else ofn_.Flags &= ~OFN_READONLY;
    std::string ext = HasExtension(path) ? path.substr(ExtensionOffset(path)) : std::string();
    // Case does not matter, so "TXT" matches "txt". A name without an extension compares as empty
    // and is marked different from "txt".
    if (hasDefaultExtension_ && _stricmp(ext.c_str(), defaultExtension_.c_str()) != 0) ofn_.Flags |= OFN_EXTENSIONDIFFERENT;
    else ofn_.Flags &= ~OFN_EXTENSIONDIFFERENT;
    ofn_.nFilterIndex = static_cast<DWORD>(filterIndex_ + 1);
    // The hook may keep the dialog open.
    if (notify(CDN_FILEOK)) return;
    EndDialog(dialog_, IDOK);
}

// Sends synchronously, so the record can live on the stack. Without a child or a hook the answer
// is 0, which accept takes as consent to close.
LRESULT FileDialog::notify(UINT code)
{
    if (!child_ || !(ofn_.Flags & OFN_ENABLEHOOK)) return 0;
    OFNOTIFYA n{};
    n.hdr.hwndFrom = dialog_;
    n.hdr.idFrom = 0;
    n.hdr.code = code;
    n.lpOFN = &ofn_;
    n.pszFile = nullptr;
    return SendMessageA(child_, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
}

// Answers the CDM_* messages. Their texts are read at the moment of asking, so the hook sees what
// is in the name field now, even if it has not been confirmed.
LRESULT FileDialog::query(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Answers the full size even when the text was cut: "abc" into a buffer of 2 writes "a" and
    // answers 4.
    auto answer = [wParam, lParam](const std::string& text) -> LRESULT {
        copyOut(text, reinterpret_cast<char*>(lParam), static_cast<size_t>(wParam));
        return static_cast<LRESULT>(text.size() + 1);
    };
    switch (msg) {
    case CDM_GETSPEC: return answer(nameText());
    case CDM_GETFILEPATH: {
        std::string name = nameText();
        if (name.empty()) return -1;
        return answer(CombinePath(folder_, name));
    }
    case CDM_GETFOLDERPATH: return answer(folder_);
    case CDM_SETCONTROLTEXT: return SetDlgItemTextA(dialog_, static_cast<int>(wParam), reinterpret_cast<LPCSTR>(lParam));
    case CDM_HIDECONTROL:
        if (HWND c = GetDlgItem(dialog_, static_cast<int>(wParam))) {
            ShowWindow(c, SW_HIDE);
            // Hiding alone would leave the control enabled, and its keyboard shortcut could still
            // reach it.
            EnableWindow(c, FALSE);
        }
        return 0;
    case CDM_SETDEFEXT:
        // Null takes the default extension away, while an empty text leaves one that is present
        // but empty. The change applies from the next onOk.
        hasDefaultExtension_ = lParam != 0;
        defaultExtension_ = stripDots(reinterpret_cast<LPCSTR>(lParam));
        return 0;
    default: return 0;
    }
}

}  // namespace korvelin::comdlg
