/*
 * Drives CAFDialogImpl through dialogs made from templates and checks data exchange, stored
 * contents, closing with OK, control removal, special keys and the tiled background. ProbeControl
 * records the exchange messages the dialog sends and answers with a value the test sets.
 * ExchangeDialog records the change hook and opens up protected members. Probes are attached to
 * the template's windows during Create, so they must be added before it. They delete themselves
 * with those windows, so a test reads them before DestroyWindow.
 */
#include "DialogTestSupport.h"

#include "engine/core/client/ImageUtilities.h"
#include "framework/core/IABScope.h"
#include "framework/core/RegisteredMessages.h"
#include "framework/dialogs/CAFDialogImpl.h"
#include "framework/dialogs/CAFStatic.h"
#include "gdiplus/Gdiplus.h"
#include "win32/kernel/Profile.h"
#include "win32/user/Focus.h"

#include <map>

using namespace dlgtest;

namespace {

const UINT wmUpdateData = RegisterWindowMessageA(AFMSG_UPDATE_DATA);
const UINT wmSaveOrLoad = RegisterWindowMessageA(AFMSG_SAVE_OR_LOAD);
const UINT wmUpdateDisplay = RegisterWindowMessageA(AFMSG_UPDATE_DISPLAY);
const UINT wmWasSubclassed = RegisterWindowMessageA(AFMSG_WAS_SUBCLASSED);
const UINT wmDialogSpecialKey = RegisterWindowMessageA(AFMSG_DIALOGSPECIALKEY);
const UINT wmNoDialogSpecialKey = RegisterWindowMessageA(AFMSG_NO_DIALOGSPECIALKEY);
const UINT wmDrawChildBackground = RegisterWindowMessageA(AFMSG_DRAW_CHILD_BACKGROUND);
const UINT wmIsDialogImpl = RegisterWindowMessageA(AFMSG_ISDIALOGIMPL);

// A stand-in for a framework control: answers the dialog's messages as told and records them.
// Like every framework control it belongs to its window once attached.
class ProbeControl : public CWnd {
public:
    explicit ProbeControl(LRESULT answer, std::string state = "") : answer(answer), state(std::move(state)) {}
    // In the wParam of wmUpdateData bit 0 means store and bit 1 means silent: 1 is a store that
    // may report, 3 a silent one, and an even value a load. In wmSaveOrLoad bit 0 asks the control
    // for its text; without it the control takes the text it is given.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == wmUpdateData) {
            exchanges.push_back(wParam);
            scopes.push_back(lParam);
            return answer;
        }
        if (message == wmSaveOrLoad) {
            auto* text = reinterpret_cast<CString*>(lParam);
            if (wParam & 1) *text = state.c_str();
            else state = static_cast<LPCSTR>(*text);
            return 1;
        }
        if (message == wmWasSubclassed) {
            ++subclassed;
            return 0;
        }
        // The verdict goes through the int behind lParam, and the return value says that it
        // counts; 0 there keeps the key with this control.
        if (message == wmNoDialogSpecialKey && keepsKeys) {
            *reinterpret_cast<int*>(lParam) = 0;
            return AF_SPECIALKEY_DECIDED;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
    // Runs when the window is finally gone, so a probe must be made with new, and pointers to it
    // are dead after the dialog's DestroyWindow.
    void PostNcDestroy() override { delete this; }

    LRESULT answer;
    std::string state;
    bool keepsKeys = false;
    int subclassed = 0;
    std::vector<WPARAM> exchanges;
    std::vector<LPARAM> scopes;
};

class ExchangeDialog : public CAFDialogImpl {
public:
    // background picks the tile: 1 is the default two-colour one, 0 means none, and 3301 is a tile
    // of one colour used further below.
    explicit ExchangeDialog(UINT templateId = 3001, UINT background = 1) : CAFDialogImpl(templateId, nullptr, nullptr, background) {}
    void OnControlChanged(CWnd* control, LPARAM lParam) override { changes.emplace_back(control, lParam); }
    std::vector<std::pair<CWnd*, LPARAM>> changes;
    using CAFDialogImpl::m_controls;
    using CAFDialogImpl::m_scope;
};

std::string profileValue(const std::string& ini, const char* section, const char* key)
{
    char buffer[256] = {};
    // The default text is returned for a missing key, which tells it apart from a key that exists
    // with an empty value.
    GetPrivateProfileStringA(section, key, "<none>", buffer, sizeof buffer, ini.c_str());
    return buffer;
}

}  // namespace

// The hidden control is registered first, so a store that stopped at its failure would not reach
// good and bad. UpdateData asks hidden with 3 and carries on after its 0, asks good and bad with
// 1, and ends at bad with FALSE.
TEST_F(DialogTest, StoringStopsAtTheFirstVisibleFailureWhileHiddenControlsAreAskedSilently)
{
    ExchangeDialog dialog;
    auto* hidden = static_cast<ProbeControl*>(dialog.AddControl(new ProbeControl(0), 1003));
    auto* good = static_cast<ProbeControl*>(dialog.AddControl(new ProbeControl(1), 1001));
    auto* bad = static_cast<ProbeControl*>(dialog.AddControl(new ProbeControl(0), 1002));
    ASSERT_TRUE(dialog.Create(3001, nullptr));
    dialog.ShowWindow(SW_SHOW);
    for (ProbeControl* p : {hidden, good, bad}) {
        EXPECT_EQ(p->subclassed, 1);
        ASSERT_EQ(p->exchanges.size(), 1u);  // loaded once while the dialog initialised
        EXPECT_EQ(p->exchanges[0] & 1, 0u);
        EXPECT_EQ(p->scopes[0], reinterpret_cast<LPARAM>(dialog.m_scope));
        p->exchanges.clear();
    }
    EXPECT_NE(dialog.m_scope, nullptr);  // the application's formula scope

    EXPECT_FALSE(dialog.UpdateData(TRUE, FALSE));
    EXPECT_EQ(hidden->exchanges, std::vector<WPARAM>{3});
    EXPECT_EQ(good->exchanges, std::vector<WPARAM>{1});
    EXPECT_EQ(bad->exchanges, std::vector<WPARAM>{1});

    // A silent store asks every control; the failure still shows in the result.
    auto* last = static_cast<ProbeControl*>(dialog.AddControl(new ProbeControl(1), 1004));
    EXPECT_EQ(last->m_hWnd, nullptr);  // registered after attaching: no window, no exchange
    EXPECT_FALSE(dialog.UpdateData(TRUE, TRUE));
    EXPECT_EQ(bad->exchanges, (std::vector<WPARAM>{1, 3}));
    EXPECT_TRUE(last->exchanges.empty());

    // Validation asks every control, hidden or not, without silence, and stops at the first
    // failure.
    hidden->exchanges.clear();
    good->exchanges.clear();
    // Here hidden is treated like the others: it is first in order, is asked with 1 and fails, so
    // good is not reached. Once both failing probes answer 1 the result is true, even though last
    // has no window.
    EXPECT_FALSE(dialog.Validate());
    EXPECT_EQ(hidden->exchanges, std::vector<WPARAM>{1});
    EXPECT_TRUE(good->exchanges.empty());
    hidden->answer = 1;
    bad->answer = 1;
    EXPECT_TRUE(dialog.Validate());
    EXPECT_TRUE(dialog.UpdateData(TRUE, FALSE));
    dialog.DestroyWindow();
}

TEST_F(DialogTest, AControlsChangeIsStoredSilentlyAndReported)
{
    ExchangeDialog dialog;
    auto* probe = static_cast<ProbeControl*>(dialog.AddControl(new ProbeControl(1), 1001));
    ASSERT_TRUE(dialog.Create(3001, nullptr));
    probe->exchanges.clear();
    // The control travels in wParam and 7 in lParam, and both arrive unchanged at the hook. This
    // store carries 0 as its scope, unlike the load at creation, which carries m_scope.
    dialog.SendMessage(wmUpdateDisplay, reinterpret_cast<WPARAM>(probe), 7);
    EXPECT_EQ(probe->exchanges, std::vector<WPARAM>{3});
    EXPECT_EQ(probe->scopes.back(), 0);
    ASSERT_EQ(dialog.changes.size(), 1u);
    EXPECT_EQ(dialog.changes[0], std::make_pair(static_cast<CWnd*>(probe), LPARAM{7}));
    // Without a control only the hook runs.
    dialog.SendMessage(wmUpdateDisplay, 0, 0);
    EXPECT_EQ(probe->exchanges.size(), 1u);
    EXPECT_EQ(dialog.changes.size(), 2u);
    dialog.DestroyWindow();
}

// Section and key are built from ids in hexadecimal: template 3001 is bb9, control 1001 is 3e9.
// The first dialog is gone before the second reads, so "eins" must have come through the file.
// Control 1002 has no stored key and keeps its text. The hook runs once for the whole load, with
// no control.
TEST_F(DialogTest, ContentsAreStoredUnderHexadecimalNamesAndRestored)
{
    {
        ExchangeDialog dialog;
        dialog.AddControl(new ProbeControl(1, "eins"), 1001);
        dialog.AddControl(new ProbeControl(1, ""), 1002);  // empty: not written
        dialog.AddControl(new ProbeControl(1, "geheim"), 1003);
        dialog.m_controls.back().flags = AF_CONTROL_NO_CONTENTS;
        ASSERT_TRUE(dialog.Create(3001, nullptr));
        dialog.SendMessage(WM_COMMAND, 2127, 0);  // the store button
        dialog.DestroyWindow();
    }
    EXPECT_EQ(profileValue(IniPath(), "Defaul Dlg Contents bb9", "CV3e9"), "eins");
    EXPECT_EQ(profileValue(IniPath(), "Defaul Dlg Contents bb9", "CV3ea"), "<none>");
    EXPECT_EQ(profileValue(IniPath(), "Defaul Dlg Contents bb9", "CV3eb"), "<none>");

    ExchangeDialog dialog;
    auto* first = static_cast<ProbeControl*>(dialog.AddControl(new ProbeControl(1, "alt"), 1001));
    auto* second = static_cast<ProbeControl*>(dialog.AddControl(new ProbeControl(1, "bleibt"), 1002));
    ASSERT_TRUE(dialog.Create(3001, nullptr));
    EXPECT_TRUE(dialog.changes.empty());
    dialog.SendMessage(WM_COMMAND, 2126, 0);  // the load button
    EXPECT_EQ(first->state, "eins");
    EXPECT_EQ(second->state, "bleibt");
    ASSERT_EQ(dialog.changes.size(), 1u);
    EXPECT_EQ(dialog.changes[0].first, nullptr);

    // Nothing stored: the hook still runs once.
    ExchangeDialog empty(3003);
    ASSERT_TRUE(empty.Create(3003, nullptr));
    EXPECT_TRUE(empty.LoadContents());
    EXPECT_EQ(empty.changes.size(), 1u);
    dialog.DestroyWindow();
    empty.DestroyWindow();
}

// A successful OK hides the dialog but does not destroy its window, hence the explicit
// DestroyWindow. Windows can send IDOK for the Enter key even when a dialog has no such button, so
// a dialog without one must ignore the command.
TEST_F(DialogTest, OkClosesOnlyAfterValidationAndOnlyWithAnOkButton)
{
    ExchangeDialog dialog;
    auto* probe = static_cast<ProbeControl*>(dialog.AddControl(new ProbeControl(0), 1001));
    ASSERT_TRUE(dialog.Create(3001, nullptr));
    dialog.ShowWindow(SW_SHOW);
    Click(dialog.GetDlgItem(IDOK)->m_hWnd);
    Pump();
    EXPECT_TRUE(dialog.IsWindowVisible());  // the failing control keeps it open
    probe->answer = 1;
    Click(dialog.GetDlgItem(IDOK)->m_hWnd);
    Pump();
    EXPECT_FALSE(dialog.IsWindowVisible());
    dialog.DestroyWindow();

    ExchangeDialog noOk(3003);
    auto* field = static_cast<ProbeControl*>(noOk.AddControl(new ProbeControl(1), 1001));
    ASSERT_TRUE(noOk.Create(3003, nullptr));
    noOk.ShowWindow(SW_SHOW);
    field->exchanges.clear();
    noOk.SendMessage(WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(noOk.IsWindowVisible());
    EXPECT_TRUE(field->exchanges.empty());  // not even validated
    noOk.DestroyWindow();
}

TEST_F(DialogTest, RemovingTheLeftmostControlMovesTheOthersLeftAndNarrowsTheDialog)
{
    // Control rectangles are in client coordinates; the dialog's own, under key 0, is in screen
    // coordinates. A removed control gets no entry.
    auto layout = [](CWnd& d) {
        std::map<int, RECT> r;
        for (int id : {1201, 1202, 1203}) {
            if (CWnd* c = d.GetDlgItem(id)) {
                RECT rc;
                c->GetWindowRect(&rc);
                d.ScreenToClient(&rc);
                r[id] = rc;
            }
        }
        RECT w;
        d.GetWindowRect(&w);
        r[0] = w;
        return r;
    };
    ExchangeDialog plain(3004);
    ASSERT_TRUE(plain.Create(3004, nullptr));
    auto original = layout(plain);

    ExchangeDialog shrunk(3004);
    shrunk.RemoveControlOnInit(1201);
    shrunk.DisableControlOnInit(1203);
    ASSERT_TRUE(shrunk.Create(3004, nullptr));
    auto after = layout(shrunk);
    EXPECT_EQ(after.count(1201), 0u);
    // The room freed is the step from the first control to the second, so the gap goes as well as
    // the width. With the two at x 10 and x 70 it would be 60: 1202 moves to 10, 1203 moves 60
    // left, and the dialog gets 60 narrower.
    int freed = original[1202].left - original[1201].left;
    EXPECT_EQ(after[1202].left, original[1201].left);
    EXPECT_EQ(after[1203].left, original[1203].left - freed);
    EXPECT_EQ(after[0].right - after[0].left, original[0].right - original[0].left - freed);
    EXPECT_EQ(after[0].bottom - after[0].top, original[0].bottom - original[0].top);
    EXPECT_FALSE(shrunk.GetDlgItem(1203)->IsWindowEnabled());
    plain.DestroyWindow();
    shrunk.DestroyWindow();
}

namespace {

// A container-like parent that takes the special keys its child dialogs offer.
class KeyTakingParent : public CWnd {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == wmDialogSpecialKey) {
            keys.push_back(static_cast<int>(wParam));
            return AF_SPECIALKEY_DECIDED;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
    std::vector<int> keys;
};

}  // namespace

// A control can hold a special key back; otherwise the dialog offers it to the parent. Tab from
// 1101 reaches the parent and the focus stays put. The keeper's Return and Tab do not, so the
// parent's list stays at one entry.
TEST_F(DialogTest, AChildDialogOffersSpecialKeysToItsParentUnlessTheControlKeepsThem)
{
    KeyTakingParent parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "Band", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 400, 300, nullptr, nullptr));
    ExchangeDialog child(3002);
    auto* keeper = new ProbeControl(1);
    keeper->keepsKeys = true;
    child.AddControl(keeper, 1102);
    ASSERT_TRUE(child.Create(3002, &parent));

    child.GetDlgItem(1101)->SetFocus();
    PressKey(VK_TAB);
    Pump();
    EXPECT_EQ(parent.keys, std::vector<int>{VK_TAB});
    EXPECT_EQ(GetFocus(), child.GetDlgItem(1101)->m_hWnd);  // taken by the parent, not moved here

    keeper->SetFocus();
    PressKey(VK_RETURN);
    PressKey(VK_TAB);
    Pump();
    EXPECT_EQ(parent.keys, std::vector<int>{VK_TAB});

    // A dialog in its own modal loop leaves the keys to its loop.
    child.m_nFlags |= WF_MODALLOOP;
    // The flag is set by hand, as no modal loop runs here, and taken away again before the window
    // is destroyed. The result 0 means the key was not dealt with.
    EXPECT_EQ(child.SendSpecialKey(VK_TAB, 0), 0);
    child.m_nFlags &= ~WF_MODALLOOP;
    child.DestroyWindow();
    parent.DestroyWindow();
}

namespace {

DWORD bitmapPixel(Gdiplus::Bitmap& b, int x, int y)
{
    Gdiplus::Color c;
    b.GetPixel(x, y, &c);
    return c.GetValue() & 0xFFFFFF;
}

}  // namespace

TEST_F(DialogTest, BackgroundIsTiledAndPaintedForChildren)
{
    ExchangeDialog dialog;  // the two-colour default tile: 4 red columns, then 4 blue ones
    ASSERT_TRUE(dialog.Create(3001, nullptr));
    dialog.ShowWindow(SW_SHOW);
    dialog.UpdateWindow();
    Gdiplus::ARGB colour;
    EXPECT_FALSE(dialog.GetUniformColour(colour));

    // A child asks for its background: the dialog's pixels under the child land on it.
    CWnd* edit = dialog.GetDlgItem(1001);
    RECT er;
    edit->GetClientRect(&er);
    Gdiplus::Bitmap under(er.right, er.bottom, PixelFormat32bppARGB);
    {
        Gdiplus::Graphics g(&under);
        Gdiplus::ScopedWindowTransform shift(&g, edit->m_hWnd, dialog.m_hWnd);
        RECT screen = er;
        edit->ClientToScreen(&screen);
        EXPECT_EQ(dialog.SendMessage(wmDrawChildBackground, 0, 0), 1);
        EXPECT_EQ(dialog.SendMessage(wmDrawChildBackground, reinterpret_cast<WPARAM>(&g), reinterpret_cast<LPARAM>(&screen)), 1);
    }
    POINT origin{0, 0};
    edit->ClientToScreen(&origin);
    dialog.ScreenToClient(&origin);
    for (int x : {0, 1, 2, 3, 4, 5, 6, 7, 8, 13}) {
        // Tiles start at the dialog's client corner and repeat every 8 pixels. If origin.x were
        // 10, x 1 would give 11 % 8 = 3, red, and x 2 would give 4, blue. The samples cover a full
        // period and go past it.
        DWORD expected = ((origin.x + x) % 8) < 4 ? 0xFF0000 : 0x0000FF;
        EXPECT_EQ(bitmapPixel(under, x, 2), expected) << x;
    }

    // The dialog's own painting shows the tiles where no control covers them.
    POINT p{150, 2};
    RECT window;
    dialog.GetWindowRect(&window);
    for (int dx : {0, 1, 2, 3, 4, 5, 6, 7}) {
        POINT s{p.x + dx, p.y};
        dialog.ClientToScreen(&s);
        DWORD expected = ((p.x + dx) % 8) < 4 ? 0xFF0000 : 0x0000FF;
        // PixelOf is given a position from the window's corner, frame included, so the client
        // point is taken through screen coordinates. As 150 % 8 = 6, steps 0 and 1 are blue, 2 to
        // 5 red, 6 and 7 blue.
        EXPECT_EQ(PixelOf(dialog.m_hWnd, s.x - window.left, s.y - window.top), expected) << dx;
    }
    EXPECT_EQ(dialog.SendMessage(wmIsDialogImpl, 0, 0), reinterpret_cast<LRESULT>(dialog.m_hWnd));
    EXPECT_EQ(QueryDialogImpl(&dialog), &dialog);

    // The unregistered label and the unnamed group box became transparent statics.
    int statics = 0;
    for (CWnd* c = dialog.GetWindow(GW_CHILD); c; c = c->GetWindow(GW_HWNDNEXT))
        if (dynamic_cast<CAFStatic*>(CWnd::FromHandlePermanent(c->m_hWnd))) ++statics;
    EXPECT_EQ(statics, 2);
    dialog.DestroyWindow();

    // A tile of one colour makes the background that colour.
    ExchangeDialog plain(3001, 3301);
    ASSERT_TRUE(plain.Create(3001, nullptr));
    ASSERT_TRUE(plain.GetUniformColour(colour));
    EXPECT_EQ(colour, 0xFF00A000u);
    ExchangeDialog none(3001, 0);
    ASSERT_TRUE(none.Create(3001, nullptr));
    ASSERT_TRUE(none.GetUniformColour(colour));
    EXPECT_EQ(colour, Gdiplus::SysColorToArgb(COLOR_BTNFACE));
    plain.DestroyWindow();
    none.DestroyWindow();
}
