/*
 * Drives the open and save dialogs on a headless backend with injected keys and mouse clicks, and
 * checks what they write back to the caller. The dialog functions are modal and return only when
 * the dialog closes, so input is either queued before the call or injected by a hook that runs
 * during it. The hooks can't return their findings to the test, so they leave them in g_seen and
 * g_place, which are reset before each use and checked after the call. The fixture supplies the
 * files, the owner window and a prepared record whose result buffer is shared by all calls of a
 * test.
 */
#include "platform/win32/kernel/TempFolder.h"

#include "comdlg/CommDlg.h"
#include "win32/backend/headless/HeadlessBackend.h"
#include "comctl/CommCtrl.h"
#include "win32/kernel/Files.h"
#include "win32/kernel/Modules.h"
#include "win32/user/User.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

using korvelin::user::InjectKey;
using korvelin::user::InjectMouseButton;
using korvelin::user::InjectMouseMove;

namespace {

// The character goes with the press only; the release carries none.
void key(BYTE vk, char ch = 0)
{
    InjectKey(vk, true, ch);
    InjectKey(vk, false);
}

// For letters and digits the virtual key code equals the upper-case ASCII code. The dot needs its
// own case, because its ASCII code 0x2E is VK_DELETE. Other punctuation would need the same
// treatment.
void type(const std::string& text)
{
    for (char c : text) {
        BYTE vk = c == '.' ? VK_OEM_PERIOD : static_cast<BYTE>(std::toupper(static_cast<unsigned char>(c)));
        key(vk, c);
    }
}

// Alt stays down around the whole letter, so that the dialog takes it as a mnemonic and not as
// text.
void altKey(char letter)
{
    InjectKey(VK_MENU, true);
    key(static_cast<BYTE>(std::toupper(static_cast<unsigned char>(letter))), letter);
    InjectKey(VK_MENU, false);
}

// Reads the names from the dialog's own file list, in the order shown. The dialog must be the
// window that holds the standard controls, not the hook's child.
std::vector<std::string> listItems(HWND dialog)
{
    HWND list = GetDlgItem(dialog, lst1);
    std::vector<std::string> items;
    LRESULT n = SendMessageA(list, LVM_GETITEMCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
        char text[MAX_PATH] = {};
        LVITEMA item{};
        item.pszText = text;
        item.cchTextMax = sizeof text;
        SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
        items.push_back(text);
    }
    return items;
}

// The CDM_GET messages return the length of the text, or a negative value on failure. The marker
// can't be mistaken for a path, since '<' is not allowed in a Windows file name.
std::string query(HWND dialog, UINT msg)
{
    char text[MAX_PATH] = {};
    LRESULT n = SendMessageA(dialog, msg, sizeof text, reinterpret_cast<LPARAM>(text));
    return n > 0 ? std::string(text) : "<failed>";
}

// Screen coordinates make controls with different parents comparable, such as the preview in the
// child and the list in the dialog.
RECT rectOf(HWND hwnd)
{
    RECT r{};
    GetWindowRect(hwnd, &r);
    return r;
}

std::string currentDirectory()
{
    char buffer[MAX_PATH * 2];
    GetCurrentDirectoryA(sizeof buffer, buffer);
    return buffer;
}

class FileDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        backend = korvelin::headless::Install(1600, 1000);
        // Kept because a successful choice can change the current directory of the whole process.
        startFolder = currentDirectory();
        dir.write("a.qrb", "x");
        dir.write("b.txt", "x");
        dir.write("sub/c.qrb", "x");
        folder = dir.win();
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "FileDialogTestOwner";
        RegisterClassA(&wc);
        owner = CreateWindowExA(0, "FileDialogTestOwner", "Besitzer", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 600, 400,
                                nullptr, nullptr, nullptr, nullptr);
    }
    void TearDown() override
    {
        DestroyWindow(owner);
        // Leaves the temporary folder before the fixture's members, and with them that folder, are
        // destroyed.
        SetCurrentDirectoryA(startFolder.c_str());
        MSG m;
        // Drops the remaining messages without dispatching them, so that none reach the next test.
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    // The record points into the fixture's own strings and buffer, so it must not outlive the
    // fixture. A second call in the same test clears the previous result, which therefore has to
    // be checked first. The filter literals end in one written NUL, and the compiler adds the
    // second one that closes the list.
    OPENFILENAMEA record(DWORD flags, const char* filter = "Texte\0*.txt\0QRB-Objekte\0*.qrb\0")
    {
        OPENFILENAMEA o{sizeof o};
        o.hwndOwner = owner;
        o.lpstrFilter = filter;
        // Filter indexes count from 1; here that is the text files.
        o.nFilterIndex = 1;
        o.lpstrFile = file;
        o.nMaxFile = sizeof file;
        o.lpstrInitialDir = folder.c_str();
        o.Flags = flags;
        // The dialog takes the buffer's content as the initial file name, so an old result would
        // show up there.
        file[0] = 0;
        return o;
    }

    std::shared_ptr<korvelin::headless::HeadlessBackend> backend;
    TempFolder dir;
    std::string folder, startFolder;
    HWND owner = nullptr;
    char file[MAX_PATH] = {};
};

// What the hook of the first test saw.
struct Seen {
    std::vector<UINT> codes;
    LPARAM initParam = 0;
    HWND hook = nullptr, dialog = nullptr;
    bool ownerDisabled = false;
    std::vector<std::string> listAtStart, listAfterTypeChange;
    std::string spec, path, folder;
} g_seen;

// Works as a chain in which each notification injects the input that causes the next: the ready
// dialog gets a filter change, the filter change a click on "a.qrb", and the selection an Enter
// that closes the dialog. Returning 0 for CDN_FILEOK lets the choice stand.
UINT_PTR choosingHook(HWND hook, UINT msg, WPARAM, LPARAM lParam)
{
    if (msg == WM_INITDIALOG) {
        // For an Explorer-style hook, WM_INITDIALOG passes the caller's own record.
        g_seen.initParam = lParam;
        g_seen.hook = hook;
        return TRUE;
    }
    if (msg != WM_NOTIFY) return 0;
    auto* n = reinterpret_cast<OFNOTIFYA*>(lParam);
    g_seen.codes.push_back(n->hdr.code);
    // The hook belongs to a child dialog, while the file list and the other standard controls sit
    // in its parent.
    HWND dialog = GetParent(hook);
    g_seen.dialog = n->hdr.hwndFrom;
    switch (n->hdr.code) {
    case CDN_INITDONE:
        g_seen.listAtStart = listItems(dialog);
        altKey('t');  // to the filter box, and its next filter
        key(VK_DOWN);
        break;
    case CDN_TYPECHANGE: {
        g_seen.listAfterTypeChange = listItems(dialog);
        HWND list = GetDlgItem(dialog, lst1);
        LVFINDINFOA find{LVFI_STRING, "a.qrb", 0, {}, 0};
        // Starting from -1 searches from the first item. Looking the file up by name keeps the
        // click independent of its position in the list.
        LRESULT i = SendMessageA(list, LVM_FINDITEMA, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&find));
        RECT r{LVIR_BOUNDS, 0, 0, 0};
        SendMessageA(list, LVM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
        // The middle of the item, converted from the list's coordinates to the screen coordinates
        // that the mouse injection takes.
        POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        ClientToScreen(list, &p);
        InjectMouseMove(p.x, p.y);
        InjectMouseButton(0, true);
        InjectMouseButton(0, false);
        break;
    }
    case CDN_SELCHANGE:
        // Has to be looked at from in here: the owner is disabled only while the dialog runs and
        // is enabled again when the call returns.
        g_seen.ownerDisabled = !IsWindowEnabled(n->lpOFN->hwndOwner);
        g_seen.spec = query(dialog, CDM_GETSPEC);
        g_seen.path = query(dialog, CDM_GETFILEPATH);
        g_seen.folder = query(dialog, CDM_GETFOLDERPATH);
        key(VK_RETURN);
        break;
    default: break;
    }
    return 0;
}

TEST_F(FileDialogTest, InputChoosesAFileThroughItsFilterAndTheHookFollows)
{
    g_seen = Seen{};
    OPENFILENAMEA ofn = record(OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_EXPLORER | OFN_ENABLEHOOK |
                               OFN_ENABLESIZING);
    ofn.lStructSize = OPENFILENAME_SIZE_VERSION_500A;  // as 32-bit callers write it
    ofn.lpfnHook = choosingHook;
    ofn.lpstrDefExt = ".qrb";
    char title[64] = {};
    ofn.lpstrFileTitle = title;
    ofn.nMaxFileTitle = sizeof title;
    ASSERT_TRUE(GetOpenFileNameA(&ofn)) << CommDlgExtendedError();

    EXPECT_EQ(std::string(file), folder + "\\a.qrb");
    EXPECT_EQ(std::string(title), "a.qrb");
    EXPECT_EQ(ofn.nFileOffset, folder.size() + 1);
    // The backslash is at folder.size(), "a" one further, the dot at 2 and the "q" of the
    // extension at 3.
    EXPECT_EQ(ofn.nFileExtension, folder.size() + 3);
    // The record started with 1; the Down key in the hook moved it to the second filter, and the
    // dialog reports that back.
    EXPECT_EQ(ofn.nFilterIndex, 2u);
    EXPECT_FALSE(ofn.Flags & OFN_EXTENSIONDIFFERENT);
    // CDN_FOLDERCHANGE comes before CDN_TYPECHANGE although the keys were injected earlier,
    // because injected input waits until the dialog handles its messages.
    EXPECT_EQ(g_seen.codes, (std::vector<UINT>{CDN_INITDONE, CDN_FOLDERCHANGE, CDN_TYPECHANGE, CDN_SELCHANGE, CDN_FILEOK}));
    EXPECT_EQ(g_seen.initParam, reinterpret_cast<LPARAM>(&ofn));
    EXPECT_NE(g_seen.hook, nullptr);
    EXPECT_NE(g_seen.hook, g_seen.dialog) << "the hook's window is the child dialog";
    EXPECT_TRUE(g_seen.ownerDisabled);
    // The folder stays visible under both filters; only the files change.
    EXPECT_EQ(g_seen.listAtStart, (std::vector<std::string>{"sub", "b.txt"}));
    EXPECT_EQ(g_seen.listAfterTypeChange, (std::vector<std::string>{"sub", "a.qrb"}));
    EXPECT_EQ(g_seen.spec, "a.qrb");
    EXPECT_EQ(g_seen.path, folder + "\\a.qrb");
    EXPECT_EQ(g_seen.folder, folder);
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(currentDirectory(), folder) << "the chosen file's folder becomes the current one";
    EXPECT_EQ(CommDlgExtendedError(), 0u);
}

TEST_F(FileDialogTest, SavingAsksBeforeReplacingAFile)
{
    OPENFILENAMEA ofn = record(OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_EXPLORER);
    ofn.lpstrDefExt = "txt";
    // "b" is b.txt, which exists: the question is answered No (Tab, Enter), then "c" is saved.
    type("b");
    key(VK_RETURN);
    key(VK_TAB);
    key(VK_RETURN);
    type("c");
    key(VK_RETURN);
    ASSERT_TRUE(GetSaveFileNameA(&ofn)) << CommDlgExtendedError();
    EXPECT_EQ(std::string(file), folder + "\\c.txt");
    EXPECT_EQ(currentDirectory(), startFolder) << "OFN_NOCHANGEDIR";

    // Yes replaces.
    ofn = record(OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_EXPLORER);
    ofn.lpstrDefExt = "txt";
    type("b");
    key(VK_RETURN);
    // Without a Tab this Enter hits the default button of the question, which is Yes.
    key(VK_RETURN);
    ASSERT_TRUE(GetSaveFileNameA(&ofn));
    EXPECT_EQ(std::string(file), folder + "\\b.txt");
    // The offset is applied to the buffer's start; comparing with a std::string compares the text
    // and not the pointers.
    EXPECT_EQ(ofn.lpstrFile + ofn.nFileExtension, std::string("txt"));
}

TEST_F(FileDialogTest, OpeningInsistsOnAnExistingFile)
{
    OPENFILENAMEA ofn = record(OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_EXPLORER, "Alle\0*.*\0");
    // "fehlt" does not exist: the message is confirmed and the name typed over.
    type("fehlt");
    key(VK_RETURN);
    key(VK_RETURN);
    // No key clears the field first, so this works only if the refused name is replaced by typing.
    type("b.txt");
    key(VK_RETURN);
    ASSERT_TRUE(GetOpenFileNameA(&ofn));
    EXPECT_EQ(std::string(file), folder + "\\b.txt");

    // Typing a folder goes into it; Escape cancels without an error.
    ofn = record(OFN_FILEMUSTEXIST | OFN_EXPLORER, "Alle\0*.*\0");
    type("sub");
    key(VK_RETURN);
    // Resolved against "sub", which the Enter before it made the dialog's folder.
    type("c.qrb");
    key(VK_RETURN);
    ASSERT_TRUE(GetOpenFileNameA(&ofn));
    EXPECT_EQ(std::string(file), folder + "\\sub\\c.qrb");
    ofn = record(OFN_EXPLORER);
    key(VK_ESCAPE);
    EXPECT_FALSE(GetOpenFileNameA(&ofn));
    // A cancelled dialog returns FALSE just as a failed one does; only the zero error code tells
    // them apart.
    EXPECT_EQ(CommDlgExtendedError(), 0u);
}

struct Placement {
    bool parentIsDialog = false;
    RECT preview{}, list{}, okButton{}, child{};
    RECT previewAfterGrowing{}, listAfterGrowing{};
    std::string okText;
    // Starts as true, so that the check for a hidden label fails if the hook never ran.
    bool typeLabelVisible = true;
} g_place;

// Does all its work in one notification: it measures the initial layout, changes a button's text,
// hides a label, enlarges the dialog and measures again. The Escape at the end closes the dialog,
// which is why the calls using this hook return FALSE.
UINT_PTR templateHook(HWND hook, UINT msg, WPARAM, LPARAM lParam)
{
    // The message is checked first, since lParam points to a notification header only for
    // WM_NOTIFY.
    if (msg != WM_NOTIFY || reinterpret_cast<NMHDR*>(lParam)->code != CDN_INITDONE) return 0;
    HWND dialog = GetParent(hook);
    g_place.parentIsDialog = dialog == reinterpret_cast<OFNOTIFYA*>(lParam)->hdr.hwndFrom;
    // Both templates need a control with this id, as the hook measures it in either test run.
    g_place.preview = rectOf(GetDlgItem(hook, 2038));
    g_place.list = rectOf(GetDlgItem(dialog, lst1));
    g_place.okButton = rectOf(GetDlgItem(dialog, IDOK));
    g_place.child = rectOf(hook);
    SendMessageA(dialog, CDM_SETCONTROLTEXT, IDOK, reinterpret_cast<LPARAM>("Nehmen"));
    char text[32] = {};
    GetDlgItemTextA(dialog, IDOK, text, sizeof text);
    g_place.okText = text;
    SendMessageA(dialog, CDM_HIDECONTROL, stc2, 0);
    g_place.typeLabelVisible = IsWindowVisible(GetDlgItem(dialog, stc2));
    // A larger dialog gives the room to the file list and moves the preview along.
    RECT w = rectOf(dialog);
    SetWindowPos(dialog, nullptr, 0, 0, w.right - w.left + 100, w.bottom - w.top + 80, SWP_NOMOVE | SWP_NOZORDER);
    g_place.previewAfterGrowing = rectOf(GetDlgItem(hook, 2038));
    g_place.listAfterGrowing = rectOf(GetDlgItem(dialog, lst1));
    key(VK_ESCAPE);
    return 0;
}

TEST_F(FileDialogTest, ChildTemplatesArePlacedAroundOrBelowTheStandardControls)
{
    g_place = Placement{};
    OPENFILENAMEA ofn = record(OFN_EXPLORER | OFN_ENABLEHOOK | OFN_ENABLETEMPLATE | OFN_ENABLESIZING | OFN_HIDEREADONLY);
    ofn.hInstance = GetModuleHandleA(nullptr);
    ofn.lpTemplateName = MAKEINTRESOURCEA(2041);
    ofn.lpfnHook = templateHook;
    EXPECT_FALSE(GetOpenFileNameA(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_TRUE(g_place.parentIsDialog);
    EXPECT_GE(g_place.preview.left, g_place.list.right) << "the preview is right of the standard controls";
    EXPECT_GT(g_place.preview.bottom, g_place.preview.top + 50);
    EXPECT_EQ(g_place.okText, "Nehmen");
    EXPECT_FALSE(g_place.typeLabelVisible);
    // The 100 pixels added in the hook go to the list in full, and the preview to its right moves
    // by the same amount.
    EXPECT_EQ(g_place.listAfterGrowing.right - g_place.listAfterGrowing.left, g_place.list.right - g_place.list.left + 100);
    EXPECT_EQ(g_place.previewAfterGrowing.left, g_place.preview.left + 100);

    g_place = Placement{};
    // Runs without OFN_ENABLESIZING. The checks below use only rectangles taken before the hook
    // enlarges the dialog.
    ofn = record(OFN_EXPLORER | OFN_ENABLEHOOK | OFN_ENABLETEMPLATE);
    ofn.lpTemplateName = MAKEINTRESOURCEA(2036);
    ofn.lpfnHook = templateHook;
    EXPECT_FALSE(GetOpenFileNameA(&ofn));
    EXPECT_GE(g_place.child.top, g_place.okButton.bottom) << "without stc32 the child goes below";
    EXPECT_GE(g_place.preview.top, g_place.list.bottom);
}

TEST_F(FileDialogTest, FailuresAreReported)
{
    // Each row spoils a fresh, otherwise valid record in one way. No keys are queued, so each call
    // must fail before a dialog waits for input.
    struct Case {
        void (*change)(OPENFILENAMEA&);
        DWORD error;
    } cases[] = {
        {[](OPENFILENAMEA& o) { o.lStructSize = 12; }, CDERR_STRUCTSIZE},
        {[](OPENFILENAMEA& o) { o.Flags |= OFN_ENABLEHOOK; }, CDERR_NOHOOK},
        {[](OPENFILENAMEA& o) {
             o.Flags |= OFN_ENABLETEMPLATE;
             // A resource id that must not exist in the module. The flag without a name at all
             // gives CDERR_NOTEMPLATE instead.
             o.lpTemplateName = MAKEINTRESOURCEA(9999);
         },
         CDERR_FINDRESFAILURE},
        {[](OPENFILENAMEA& o) { o.Flags |= OFN_ENABLETEMPLATE; }, CDERR_NOTEMPLATE},
        {[](OPENFILENAMEA& o) { o.lpstrFile = nullptr; }, CDERR_INITIALIZATION},
    };
    for (const Case& c : cases) {
        OPENFILENAMEA ofn = record(OFN_EXPLORER);
        c.change(ofn);
        EXPECT_FALSE(GetOpenFileNameA(&ofn));
        EXPECT_EQ(CommDlgExtendedError(), c.error);
    }
    EXPECT_FALSE(GetOpenFileNameA(nullptr));

    // A choice that does not fit: the size it needs is in the buffer's first two bytes.
    OPENFILENAMEA ofn = record(OFN_EXPLORER | OFN_HIDEREADONLY, "Alle\0*.*\0");
    // Too small for the full path but large enough for the two bytes of the size.
    ofn.nMaxFile = 8;
    type("b.txt");
    key(VK_RETURN);
    EXPECT_FALSE(GetOpenFileNameA(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
    // The low byte comes first. The casts to unsigned char keep a byte of 128 or more from turning
    // negative and spoiling the sum.
    auto need = static_cast<size_t>(static_cast<unsigned char>(file[0]) | (static_cast<unsigned char>(file[1]) << 8));
    // One backslash, five characters for "b.txt" and the closing NUL make 7.
    EXPECT_EQ(need, folder.size() + 7);
}

}  // namespace
