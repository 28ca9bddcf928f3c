/*
 * Drives the dialog manager with injected keys and checks the focus, the commands sent, the
 * results returned and the state of the owner window. Templates are built in memory or loaded from
 * resources, and their controls belong to two small window classes that must be registered before
 * such a dialog is created. Modeless tests queue keys and then pump them through IsDialogMessageA,
 * while modal tests queue them first, because the call returns only when its own loop has ended.
 * The commands seen by the shared dialog procedure collect in one global list, emptied before each
 * test.
 */
#include "UserTestSupport.h"
#include "support/FailingNew.h"

#include "data/rc/user/user_ids.h"
#include "win32/kernel/CodePage.h"
#include "win32/kernel/LastError.h"
#include "win32/kernel/Modules.h"
#include "win32/kernel/Resources.h"

#include <new>

using namespace testsupport;
using namespace korvelin::user;

namespace {

constexpr DWORD kRadioStyle = 9;  // an automatic radio button

// Small stand-ins for the standard controls: what the dialog manager asks of them.
LRESULT testButtonProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    // The low four style bits hold the button's kind. They are read anew for each message because
    // BM_SETSTYLE can change them.
    DWORD kind = GetWindowLongA(h, GWL_STYLE) & 0xF;
    switch (msg) {
    case WM_GETDLGCODE:
        if (kind == kRadioStyle) return DLGC_BUTTON | DLGC_RADIOBUTTON;
        // The dialog manager finds the current default button by this answer, so it has to follow
        // the style.
        return DLGC_BUTTON | (kind == BS_DEFPUSHBUTTON ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
    case BM_SETSTYLE:
        // Only the kind is replaced: the visible, tab stop and group bits must survive when the
        // default moves between buttons.
        SetWindowLongA(h, GWL_STYLE, static_cast<LONG>((GetWindowLongA(h, GWL_STYLE) & ~0xFu) | (wp & 0xF)));
        return 0;
    case BM_SETCHECK: SetWindowLongPtrA(h, GWLP_USERDATA, static_cast<LONG_PTR>(wp)); return 0;
    case BM_GETCHECK: return GetWindowLongPtrA(h, GWLP_USERDATA);
    case BM_CLICK:
        // The check is set before the parent hears of the click, so a handler that asks for it
        // sees the new state.
        if (kind == kRadioStyle) SetWindowLongPtrA(h, GWLP_USERDATA, BST_CHECKED);
        SendMessageA(GetParent(h), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(h), BN_CLICKED), reinterpret_cast<LPARAM>(h));
        return 0;
    default: return DefWindowProcA(h, msg, wp, lp);
    }
}

LRESULT testEditProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    // Wanting characters keeps plain letters from acting as mnemonics, and wanting arrows keeps
    // them from moving the focus. Tab is not claimed, so it still leaves the edit.
    if (msg == WM_GETDLGCODE) return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    return DefWindowProcA(h, msg, wp, lp);
}

void registerControls()
{
    // Window classes outlast a single test, so later tests in the same process skip the
    // registration.
    static bool done = false;
    if (done) return;
    WNDCLASSA wc{};
    wc.lpfnWndProc = testButtonProc;
    wc.lpszClassName = "TestButton";
    RegisterClassA(&wc);
    wc.lpfnWndProc = testEditProc;
    wc.lpszClassName = "TestEdit";
    RegisterClassA(&wc);
    done = true;
}

// A standard dialog template written field by field.
class Template {
public:
    Template(DWORD style, const char* title, short cx, short cy)
    {
        // The font flag is forced on because a point size and face name are written below. Without
        // it a reader would take those bytes for the first item.
        dword(style | DS_SETFONT);
        dword(0);
        // The number of items is not known yet, so its offset, 8 after the two dwords, is kept for
        // item() to fill in.
        countAt_ = bytes_.size();
        word(0);
        word(0);
        word(0);
        word(static_cast<WORD>(cx));
        word(static_cast<WORD>(cy));
        // These two zero words stand for no menu and the standard dialog class.
        word(0);
        word(0);
        string(title);
        word(8);
        string("MS Shell Dlg");
    }
    // Appends one control. Each item must start on a four-byte boundary, hence the padding first:
    // the header titled "Mnemonics" takes 70 bytes and is padded to 72, while the one titled
    // "Sample" takes 64 and needs none.
    void item(const char* cls, const char* text, DWORD style, short x, short y, short cx, short cy, WORD id)
    {
        while (bytes_.size() % 4) bytes_.push_back(0);
        dword(style | WS_CHILD | WS_VISIBLE);
        dword(0);
        word(static_cast<WORD>(x));
        word(static_cast<WORD>(y));
        word(static_cast<WORD>(cx));
        word(static_cast<WORD>(cy));
        word(id);
        string(cls);
        string(text);
        // A length of zero: no creation data follows the item.
        word(0);
        ++count_;
        // Just the low byte of the count is stored, so a template can hold at most 255 items.
        bytes_[countAt_] = static_cast<BYTE>(count_);
    }
    // The pointer leads into the vector, so it is valid until the next item() call or the end of
    // the Template.
    const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(bytes_.data()); }

private:
    void word(WORD v)
    {
        // Templates are little-endian: the low byte goes first, and dword() likewise writes the
        // low word first.
        bytes_.push_back(static_cast<BYTE>(v));
        bytes_.push_back(static_cast<BYTE>(v >> 8));
    }
    void dword(DWORD v)
    {
        word(static_cast<WORD>(v));
        word(static_cast<WORD>(v >> 16));
    }
    void string(const char* s)
    {
        // Template texts are UTF-16 and end with a zero word, so an empty text is that one word.
        for (wchar_t c : korvelin::AnsiToWide(s)) word(static_cast<WORD>(c));
        word(0);
    }
    std::vector<BYTE> bytes_;
    size_t countAt_ = 0;
    int count_ = 0;
};

// The two radio buttons form one group: 101 opens it with WS_GROUP and the OK button's WS_GROUP
// ends it. Button 102 is no tab stop, so the arrow keys are the way to it.
Template sampleTemplate(DWORD extraStyle = 0)
{
    Template t(WS_POPUP | WS_CAPTION | extraStyle, "Sample", 200, 100);
    t.item("TestEdit", "", WS_TABSTOP | WS_GROUP, 5, 5, 100, 12, 100);
    t.item("TestButton", "One", WS_TABSTOP | WS_GROUP | kRadioStyle, 5, 20, 60, 10, 101);
    t.item("TestButton", "Two", kRadioStyle, 5, 32, 60, 10, 102);
    t.item("TestButton", "OK", WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 90, 80, 50, 14, IDOK);
    t.item("TestButton", "Cancel", WS_TABSTOP, 145, 80, 50, 14, IDCANCEL);
    return t;
}

std::vector<int> g_commands;

INT_PTR recordingDialog(HWND, UINT msg, WPARAM wp, LPARAM)
{
    // TRUE leaves the first focus to the dialog manager, which gives it to the first tab stop, the
    // edit.
    if (msg == WM_INITDIALOG) return TRUE;
    if (msg == WM_COMMAND) {
        // The low word is the control's id; the notification code in the high word is not
        // recorded.
        g_commands.push_back(LOWORD(wp));
        return TRUE;
    }
    return FALSE;
}

// This only queues the key, and nothing reacts until messages are pumped. Shift goes down before
// the key and up after it, so that it is held for both halves.
void key(BYTE vk, bool shift = false)
{
    if (shift) InjectKey(VK_SHIFT, true);
    InjectKey(vk, true);
    InjectKey(vk, false);
    if (shift) InjectKey(VK_SHIFT, false);
}

void pumpDialog(HWND dlg)
{
    MSG m;
    // The null window drains the whole thread's queue. A message that IsDialogMessageA has handled
    // must not be dispatched again.
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
        if (!IsDialogMessageA(dlg, &m)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
}

class DialogTest : public UserTest {
protected:
    void SetUp() override
    {
        UserTest::SetUp();
        registerControls();
        g_commands.clear();
    }
};

TEST_F(DialogTest, TabOrderGroupsAndDefaultButton)
{
    Template t = sampleTemplate(WS_VISIBLE);
    HWND dlg = CreateDialogIndirectParamA(nullptr, t.get(), nullptr, recordingDialog, 0);
    ASSERT_TRUE(dlg);
    HWND edit = GetDlgItem(dlg, 100), one = GetDlgItem(dlg, 101), two = GetDlgItem(dlg, 102);
    HWND ok = GetDlgItem(dlg, IDOK), cancel = GetDlgItem(dlg, IDCANCEL);
    EXPECT_EQ(GetFocus(), edit);
    // Dialog units follow the dialog font.
    RECT r;
    GetWindowRect(edit, &r);
    LONG units = GetDialogBaseUnits();
    (void)units;
    // The edit's template rectangle, at 5,5 and 100 by 12, in dialog units. Widths are compared
    // because the window rectangle is in screen coordinates.
    RECT du{5, 5, 105, 17};
    MapDialogRect(dlg, &du);
    EXPECT_EQ(r.right - r.left, du.right - du.left);

    // Down moves within the radio group, and the next Tab leaves the group for OK. Tab wraps from
    // Cancel to the edit, and Shift+Tab wraps back.
    struct Step {
        BYTE vk;
        bool shift;
        HWND expected;
    } steps[] = {{VK_TAB, false, one}, {VK_DOWN, false, two}, {VK_TAB, false, ok}, {VK_TAB, false, cancel},
                 {VK_TAB, false, edit}, {VK_TAB, true, cancel}};
    for (const Step& s : steps) {
        key(s.vk, s.shift);
        pumpDialog(dlg);
        EXPECT_EQ(GetFocus(), s.expected) << "after key " << int(s.vk);
    }
    EXPECT_EQ(SendMessageA(two, BM_GETCHECK, 0, 0), BST_CHECKED);
    // With the focus on Cancel, it is the default button and Enter presses it.
    EXPECT_EQ(GetWindowLongA(cancel, GWL_STYLE) & 0xF, static_cast<LONG>(BS_DEFPUSHBUTTON));
    EXPECT_EQ(GetWindowLongA(ok, GWL_STYLE) & 0xF, static_cast<LONG>(BS_PUSHBUTTON));
    key(VK_RETURN);
    pumpDialog(dlg);
    // The arrow key clicked radio button 102 as it moved there, while the Tab moves sent no
    // command.
    EXPECT_EQ(g_commands, (std::vector<int>{102, IDCANCEL}));
    DestroyWindow(dlg);
}

TEST_F(DialogTest, EnterPressesTheDefaultButtonAndEscapeCancels)
{
    Template t = sampleTemplate(WS_VISIBLE);
    HWND dlg = CreateDialogIndirectParamA(nullptr, t.get(), nullptr, recordingDialog, 0);
    key(VK_RETURN);  // focus on the edit: the default button takes it
    pumpDialog(dlg);
    key(VK_ESCAPE);
    pumpDialog(dlg);
    EXPECT_EQ(g_commands, (std::vector<int>{IDOK, IDCANCEL}));
    // The low word carries the default button's id; the high word is a flag that there is one.
    EXPECT_EQ(LOWORD(SendMessageA(dlg, DM_GETDEFID, 0, 0)), IDOK);
    DestroyWindow(dlg);
}

TEST_F(DialogTest, ModalDialogRunsItsOwnLoopAndReenablesTheOwner)
{
    HWND owner = MakeWindow("owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr);
    Template t = sampleTemplate();
    // The keys are queued before the dialog exists, since DialogBoxIndirectParamA blocks. Tab
    // moves the focus from the edit to 101 and Escape then sends IDCANCEL.
    key(VK_TAB);
    key(VK_ESCAPE);
    // A lambda without captures is needed for a DLGPROC, so the flag must be static to be reached
    // from it.
    static bool ownerDisabled = false;
    ownerDisabled = false;
    INT_PTR r = DialogBoxIndirectParamA(nullptr, t.get(), owner, [](HWND dlg, UINT msg, WPARAM wp, LPARAM) -> INT_PTR {
        if (msg == WM_INITDIALOG) return TRUE;
        if (msg == WM_COMMAND && (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL)) {
            // While the dialog runs, its owner takes no input.
            ownerDisabled = !IsWindowEnabled(GetWindow(dlg, GW_OWNER));
            // The result also proves the order: 77 comes back only if Tab had moved the focus to
            // 101 before Escape ended the dialog.
            EndDialog(dlg, GetFocus() == GetDlgItem(dlg, 101) ? 77 : 0);
            return TRUE;
        }
        return FALSE;
    }, 0);
    EXPECT_EQ(r, 77);
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(GetActiveWindow(), owner);
    // A dialog that ends inside WM_INITDIALOG leaves the owner enabled as well.
    r = DialogBoxIndirectParamA(nullptr, t.get(), owner, [](HWND dlg, UINT msg, WPARAM, LPARAM) -> INT_PTR {
        if (msg == WM_INITDIALOG) EndDialog(dlg, 5);
        return msg == WM_INITDIALOG;
    }, 0);
    EXPECT_EQ(r, 5);
    EXPECT_TRUE(IsWindowEnabled(owner));
}

TEST_F(DialogTest, MessageBoxAnswersTheButtonPressed)
{
    HWND owner = MakeWindow("owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr);
    // Each answer is queued before its box opens. Enter presses the default Yes, and Tab first
    // moves to No. Escape answers IDOK where OK is the sole button, and IDCANCEL where there is a
    // Cancel button.
    key(VK_RETURN);
    EXPECT_EQ(MessageBoxA(owner, "Weiter?", "Frage", MB_YESNO | MB_ICONQUESTION), IDYES);
    key(VK_TAB);
    key(VK_RETURN);
    EXPECT_EQ(MessageBoxA(owner, "Weiter?", "Frage", MB_YESNO), IDNO);
    key(VK_ESCAPE);
    EXPECT_EQ(MessageBoxA(owner, "Fertig.", "Hinweis", MB_OK | MB_ICONINFORMATION), IDOK);
    key(VK_ESCAPE);
    EXPECT_EQ(MessageBoxA(owner, "Fehler", "Fehler", MB_OKCANCEL | MB_ICONERROR | MB_DEFBUTTON2), IDCANCEL);
    EXPECT_TRUE(IsWindowEnabled(owner));
}

TEST_F(DialogTest, MnemonicsChooseControls)
{
    Template t(WS_POPUP | WS_CAPTION | WS_VISIBLE, "Mnemonics", 200, 100);
    t.item("TestEdit", "", WS_TABSTOP | WS_GROUP, 5, 5, 100, 12, 100);
    t.item("TestButton", "&Alpha", WS_TABSTOP | WS_GROUP | kRadioStyle, 5, 20, 60, 10, 101);
    t.item("TestButton", "&Beta && more", kRadioStyle, 5, 32, 60, 10, 102);
    t.item("TestButton", "&Go", WS_TABSTOP | WS_GROUP, 90, 80, 50, 14, 200);
    HWND dlg = CreateDialogIndirectParamA(nullptr, t.get(), nullptr, recordingDialog, 0);
    ASSERT_TRUE(dlg);
    ASSERT_EQ(GetFocus(), GetDlgItem(dlg, 100));
    // The edit takes characters itself; Alt and a letter still reach the mnemonic.
    key('G');
    pumpDialog(dlg);
    EXPECT_TRUE(g_commands.empty());
    // Alt must stay down around the whole letter, so that B arrives as a system character, which
    // the edit's wish for characters does not hold back.
    InjectKey(VK_MENU, true);
    key('B');
    InjectKey(VK_MENU, false);
    pumpDialog(dlg);
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 102));
    EXPECT_EQ(SendDlgItemMessageA(dlg, 102, BM_GETCHECK, 0, 0), BST_CHECKED);
    // On a button a plain letter is enough; a push button is pressed without taking the focus.
    key('G');
    pumpDialog(dlg);
    // 102 comes from Alt+B and 200 from the second G; the first G went to the edit.
    EXPECT_EQ(g_commands, (std::vector<int>{102, 200}));
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 102));
    // "&&" is no mnemonic.
    key('M');
    pumpDialog(dlg);
    EXPECT_EQ(g_commands.size(), 2u);
    DestroyWindow(dlg);
}

TEST_F(DialogTest, DialogsFromResourcesByName)
{
    HWND owner = MakeWindow("owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr);
    HWND dlg = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(IDD_NAMED), owner, recordingDialog, 0);
    ASSERT_TRUE(dlg);
    char title[32];
    GetWindowTextA(dlg, title, sizeof title);
    EXPECT_STREQ(title, "Benannt");
    EXPECT_TRUE(GetDlgItem(dlg, IDC_NAME));
    // The template's menu bar comes with it, and the client area keeps the template's size.
    ASSERT_TRUE(GetMenu(dlg));
    EXPECT_EQ(GetMenuItemCount(GetMenu(dlg)), 1);
    RECT client{0, 0, 120, 40};
    MapDialogRect(dlg, &client);
    RECT got;
    GetClientRect(dlg, &got);
    // The menu bar takes its room from the height, so the bottom edge shows whether the window was
    // enlarged for it.
    EXPECT_EQ(got.bottom, client.bottom);
    EXPECT_EQ(LOWORD(SendMessageA(dlg, DM_GETDEFID, 0, 0)), IDOK);
    DestroyWindow(dlg);
    // Queued after the first dialog is gone, so Enter reaches the modal one and presses its
    // default button. Adding 1000 makes the result 1001, distinct from a bare IDOK.
    key(VK_RETURN);
    INT_PTR r = DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_NAMED), owner, [](HWND d, UINT msg, WPARAM wp, LPARAM) -> INT_PTR {
        if (msg == WM_COMMAND) EndDialog(d, LOWORD(wp) + 1000);
        return msg == WM_COMMAND || msg == WM_INITDIALOG;
    }, 0);
    EXPECT_EQ(r, IDOK + 1000);
    // A missing resource: -1 and null, with the resource functions' error.
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(999), owner, recordingDialog, 0), -1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    EXPECT_FALSE(CreateDialogParamA(nullptr, "NOSUCHDIALOG", owner, recordingDialog, 0));
}

// A dialog that memory runs short for making (its template's texts, its font, a control) is not
// made: null with ERROR_NOT_ENOUGH_MEMORY and no window left; the same dialog with memory is made
// whole.
TEST_F(DialogTest, ADialogThatMemoryRunsShortForIsNotMade)
{
    HWND owner = MakeWindow("owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr);
    HRSRC res = FindResourceA(nullptr, MAKEINTRESOURCEA(IDD_NAMED), RT_DIALOG);
    ASSERT_TRUE(res);
    const auto* tmpl = static_cast<LPCDLGTEMPLATEA>(LockResource(LoadResource(nullptr, res)));
    ASSERT_TRUE(tmpl);
    // The dialog's procedure takes no memory, so that every refusal falls in the dialog layer.
    const DLGPROC quiet = [](HWND, UINT msg, WPARAM, LPARAM) -> INT_PTR { return msg == WM_INITDIALOG; };
    uint64_t failures = 0;
    // Refuses the first allocation of the call, then the second and so on, until a run finishes
    // with none refused. Each failure point is thus visited without knowing how many there are.
    for (uint64_t n = 1;; ++n) {
        HWND dlg = nullptr;
        uint64_t refused = 0;
        DWORD error = 0;
        {
            // The guard lives in its own block so that the checks below, which allocate too, are
            // not refused memory.
            const testsupport::FailNthAllocation fail(n, false, testsupport::CountedThreads::Calling);
            try {
                dlg = CreateDialogIndirectParamA(nullptr, tmpl, owner, quiet, 0);
            } catch (const std::bad_alloc&) {
                ADD_FAILURE() << "allocation " << n << ": std::bad_alloc thrown through CreateDialogIndirectParamA from\n"
                              << fail.RefusedStack();
            }
            // Read before the later checks make calls that could replace the last error.
            error = GetLastError();
            refused = fail.Refused();
        }
        if (!refused) {
            ASSERT_TRUE(dlg);
            EXPECT_TRUE(GetDlgItem(dlg, IDC_NAME));
            DestroyWindow(dlg);
            break;
        }
        if (dlg) {
            // A refusal the dialog could do without (a control's text drawn later) leaves it whole.
            EXPECT_TRUE(GetDlgItem(dlg, IDC_NAME)) << "allocation " << n;
            DestroyWindow(dlg);
            continue;
        }
        ++failures;
        EXPECT_EQ(error, static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY)) << "allocation " << n;
        // Searching by title finds a half-built window. It relies on each dialog made in an
        // earlier round having been destroyed.
        EXPECT_FALSE(FindWindowA(nullptr, "Benannt")) << "allocation " << n;
    }
    // Without this, a loop in which no creation ever failed would pass unnoticed.
    EXPECT_GT(failures, 0u);
}

}  // namespace
