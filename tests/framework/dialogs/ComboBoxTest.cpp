/*
 * Drives combo boxes in real dialogs: a floor list whose selection writes a variable and switches
 * other controls, and a dash style list that draws its own items. A test binds the combo to a
 * local variable, adds it to a dialog and creates the window, which loads the selection. It then
 * acts through keys, focus changes or registered messages and checks the variable, the dependent
 * controls and the recorded notifications. The dash combo also runs as an in-place editor that
 * writes into a list item.
 */
#include "DialogTestSupport.h"

#include "engine/core/client/ImageUtilities.h"
#include "framework/core/RegisteredMessages.h"
#include "framework/dialogs/CAFComboBoxTempl.h"
#include "framework/dialogs/CAFDialogImpl.h"
#include "framework/dialogs/CDashStyleCB.h"
#include "framework/dialogs/CLabelEditCtrl.h"
#include "gdiplus/Gdiplus.h"

using namespace dlgtest;

namespace {

const UINT wmSaveOrLoad = RegisterWindowMessageA(AFMSG_SAVE_OR_LOAD);
const UINT wmEditLabelFinalize = RegisterWindowMessageA(AFMSG_EDITLABEL_FINALIZE);
const UINT wmLabelEditAbort = RegisterWindowMessageA(AFMSG_LABELEDIT_ABORT);

// Floors as the player's selection box lists them: item data is the floor number.
class FloorCombo : public CAFComboBoxTempl<unsigned long> {
public:
    FloorCombo(unsigned long* value, const AFComboDependency* table, bool showAlsoEnables = false)
        : CAFComboBoxTempl<unsigned long>(value, table, false, false, showAlsoEnables)
    {
    }
    // Reads the items afresh, so a test may change them and call Refresh to rebuild the list.
    void FillList() override
    {
        for (const auto& [name, data] : items) AddItem(name, data);
    }
    std::vector<std::pair<const char*, unsigned long>> items{{"Erdgeschoss", 10}, {"Obergeschoss", 20}, {"Dach", 30}};
};

class ComboDialog : public CAFDialogImpl {
public:
    ComboDialog() : CAFDialogImpl(3007) {}
    void OnControlChanged(CWnd* control, LPARAM) override { changed.push_back(control); }
    std::vector<CWnd*> changed;
};

// Slots that are not filled stay 0. Both lists must fit the fixed arrays of the record, as nothing
// here checks their length. A positive id enables or disables a control, a negative one shows or
// hides it: -1404 in the enable list makes 1404 visible.
AFComboDependency entry(DWORD value, std::initializer_list<int> enable, std::initializer_list<int> disable)
{
    AFComboDependency e{};
    e.value = value;
    int i = 0;
    for (int id : enable) e.enable[i++] = id;
    i = 0;
    for (int id : disable) e.disable[i++] = id;
    return e;
}

}  // namespace

TEST_F(DialogTest, TheSelectedItemSwitchesTheDependentControls)
{
    // The matching entry wins over later entries; of two entries with the same value the last one
    // matches.
    const std::vector<AFComboDependency> tables[] = {
        {entry(10, {1402}, {}), entry(20, {-1404}, {1402, 1403}), entry(30, {}, {1403}), entry(0, {}, {})},
        {entry(20, {-1404}, {}), entry(20, {}, {-1404}), entry(0, {}, {})},
    };
    // In table 0 the value 20 shows 1404 and disables 1402 and 1403. The entry for 30 also names
    // 1403 but does not match, and it must not switch 1403 on again. In table 1 both entries carry
    // 20, and the second one, which hides 1404, decides.
    struct Case {
        int table;
        unsigned long value;
        bool enabled1402, enabled1403, shown1404;
    } cases[] = {
        {0, 20, false, false, true},
        {0, 10, true, true, false},
        {1, 20, true, true, false},
    };
    for (const Case& c : cases) {
        // Declared before the dialog so that it outlives it, because the combo works on this
        // variable through a pointer.
        unsigned long floor = c.value;
        ComboDialog dialog;
        auto* combo = new FloorCombo(&floor, tables[c.table].data());
        dialog.AddControl(combo, 1401);
        ASSERT_TRUE(dialog.Create(3007, nullptr));
        dialog.ShowWindow(SW_SHOW);
        // The initial selection is found by item data, not by index: 20 selects the second item.
        EXPECT_EQ(combo->GetItemData(combo->GetCurSel()), c.value);
        EXPECT_EQ(dialog.GetDlgItem(1402)->IsWindowEnabled() != 0, c.enabled1402) << c.table << "/" << c.value;
        EXPECT_EQ(dialog.GetDlgItem(1403)->IsWindowEnabled() != 0, c.enabled1403) << c.table << "/" << c.value;
        EXPECT_EQ(dialog.GetDlgItem(1404)->IsWindowVisible() != 0, c.shown1404) << c.table << "/" << c.value;
        dialog.DestroyWindow();
    }

    // The user picks another floor: the variable follows at once and the dialog hears of it.
    unsigned long floor = 10;
    ComboDialog dialog;
    auto* combo = new FloorCombo(&floor, tables[0].data());
    dialog.AddControl(combo, 1401);
    ASSERT_TRUE(dialog.Create(3007, nullptr));
    dialog.ShowWindow(SW_SHOW);
    // The key press goes to the window with the focus, so the combo needs it first.
    combo->SetFocus();
    PressKey(VK_DOWN);
    Pump();
    // One step down leads from index 0 with item data 10 to index 1 with 20, and the variable
    // takes the item data without any UpdateData call.
    EXPECT_EQ(floor, 20u);
    EXPECT_FALSE(dialog.GetDlgItem(1402)->IsWindowEnabled());
    EXPECT_TRUE(dialog.GetDlgItem(1404)->IsWindowVisible());
    ASSERT_FALSE(dialog.changed.empty());
    EXPECT_EQ(dialog.changed.back(), combo);

    // Stored contents are the selection index, whatever the item there is now.
    CString text;
    // A wParam of 1 stores into the string and 0 loads from it.
    combo->SendMessage(wmSaveOrLoad, 1, reinterpret_cast<LPARAM>(&text));
    EXPECT_EQ(text, "1");
    text = "2";
    combo->SendMessage(wmSaveOrLoad, 0, reinterpret_cast<LPARAM>(&text));
    EXPECT_EQ(combo->GetCurSel(), 2);
    dialog.DestroyWindow();
}

TEST_F(DialogTest, AComboWithoutSelectionFailsToStoreUnlessItIsEmpty)
{
    unsigned long floor = 99;  // no such item: nothing selected
    ComboDialog dialog;
    auto* combo = new FloorCombo(&floor, nullptr);
    dialog.AddControl(combo, 1401);
    ASSERT_TRUE(dialog.Create(3007, nullptr));
    dialog.ShowWindow(SW_SHOW);
    EXPECT_EQ(combo->GetCurSel(), -1);
    // With TRUE as the second argument the failure is only returned. With FALSE the same failure
    // also shows one message box and moves the focus to the combo.
    EXPECT_FALSE(dialog.UpdateData(TRUE, TRUE));
    EXPECT_TRUE(App().boxes.empty());
    EXPECT_FALSE(dialog.UpdateData(TRUE, FALSE));
    ASSERT_EQ(App().boxes.size(), 1u);
    EXPECT_EQ(App().boxes[0].type, static_cast<UINT>(MB_ICONERROR | MB_HELP));
    EXPECT_EQ(App().boxes[0].id, 2191u);
    EXPECT_EQ(GetFocus(), combo->m_hWnd);
    EXPECT_EQ(floor, 99u);

    // An empty list offers nothing to select, so storing succeeds and still leaves the variable at
    // 99.
    combo->items.clear();
    combo->Refresh();
    EXPECT_TRUE(dialog.UpdateData(TRUE, FALSE));
    EXPECT_EQ(floor, 99u);

    // The drop-down list widens to the widest item, and never narrows.
    combo->items = {{"Ein sehr langer Geschossname f\xFCr die Liste", 1}};
    combo->Refresh();
    // Set far too narrow on purpose, so that a width above 100 can only come from opening the
    // list.
    combo->SetDroppedWidth(10);
    combo->SendMessage(CB_SHOWDROPDOWN, TRUE, 0);
    int widened = combo->GetDroppedWidth();
    combo->SendMessage(CB_SHOWDROPDOWN, FALSE, 0);
    EXPECT_GT(widened, 100);
    combo->SetDroppedWidth(2000);
    combo->SendMessage(CB_SHOWDROPDOWN, TRUE, 0);
    combo->SendMessage(CB_SHOWDROPDOWN, FALSE, 0);
    EXPECT_EQ(combo->GetDroppedWidth(), 2000);
    dialog.DestroyWindow();
}

namespace {

// A list item whose value record holds a dash style two fields in.
struct DashItem {
    struct {
        int32_t colour = 0;
        int32_t width = 1;
        Gdiplus::DashStyle style = Gdiplus::DashStyleSolid;
    } record;
    // The editor gets an untyped pointer, so the layout of the record matters: the style sits 8
    // bytes in, behind two 4-byte fields.
    void* GetValueRecord() { return &record; }
    // Counted rather than flagged, so that a second commit would show.
    void TakeEditorValue(CWnd*) { ++taken; }
    void EndLabelEdit(CWnd*) { ++ended; }
    int taken = 0, ended = 0;
};

std::vector<DWORD> rowOf(Gdiplus::Bitmap& b, int y)
{
    std::vector<DWORD> row;
    for (UINT x = 0; x < b.GetWidth(); ++x) {
        Gdiplus::Color c;
        b.GetPixel(static_cast<INT>(x), y, &c);
        // The alpha byte is dropped, as it is from the two system colours the rows are compared
        // with.
        row.push_back(c.GetValue() & 0xFFFFFF);
    }
    return row;
}

}  // namespace

TEST_F(DialogTest, DashStylesAreListedAndDrawnAsLines)
{
    Gdiplus::DashStyle style = Gdiplus::DashStyleDot;
    ComboDialog dialog;
    auto* combo = new CDashStyleCB(&style);
    dialog.AddControl(combo, 1405);
    ASSERT_TRUE(dialog.Create(3007, nullptr));
    ASSERT_EQ(combo->GetCount(), 5);
    // The item data equals the enum value, and DashStyleDot is 2, so the third item is selected.
    EXPECT_EQ(combo->GetCurSel(), 2);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(combo->GetItemData(i), static_cast<DWORD_PTR>(i));

    const DWORD line = Gdiplus::SysColorToArgb(COLOR_WINDOWTEXT) & 0xFFFFFF;
    const DWORD back = Gdiplus::SysColorToArgb(COLOR_WINDOW) & 0xFFFFFF;
    // Calls DrawItem directly with a hand-filled structure in which the item state stays 0,
    // neither selected nor focused. The device context must go back to the Graphics before the
    // pixels are read. Row 8 runs through the middle of the 16 pixel item, where the line is
    // expected, and row 2 lies above it.
    auto draw = [&](int index) {
        Gdiplus::Bitmap item(80, 16, PixelFormat32bppARGB);
        Gdiplus::Graphics g(&item);
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_COMBOBOX;
        dis.itemID = static_cast<UINT>(index);
        dis.hDC = g.GetHDC();
        dis.rcItem = RECT{0, 0, 80, 16};
        combo->DrawItem(&dis);
        g.ReleaseHDC(dis.hDC);
        return std::make_pair(rowOf(item, 8), rowOf(item, 2));
    };
    auto [solid, above] = draw(0);
    // Two pixels at either end are left out, so the line may keep a small margin.
    for (int x = 2; x < 78; ++x) EXPECT_EQ(solid[x], line) << x;
    EXPECT_EQ(above[40], back);
    auto [dashed, unused] = draw(1);
    // Only the presence of gaps is checked, not the exact dash pattern.
    int gaps = 0;
    for (int x = 2; x < 78; ++x) gaps += dashed[x] == back;
    EXPECT_GT(gaps, 5);

    // The application's factory registers the combo with the dialog.
    Gdiplus::DashStyle other = Gdiplus::DashStyleDash;
    ComboDialog second;
    CDashStyleCB* made = App().CreateDashStyleCombo(&other, &second, 1405);
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(second.Create(3007, nullptr));
    EXPECT_EQ(made->GetCurSel(), 1);
    second.DestroyWindow();

    // As an in-place editor it commits when it loses the focus, once, and not after an abort.
    DashItem item;
    ComboDialog third;
    auto* editor = new CLabelEditCtrl<CDashStyleCB, DashItem>(&item);
    third.AddControl(editor, 1405);
    ASSERT_TRUE(third.Create(3007, nullptr));
    third.ShowWindow(SW_SHOW);
    editor->SetFocus();
    // Setting the selection from code sends no change notification, so the style reaches the item
    // only through the focus change below. Index 3 is DashStyleDashDot.
    editor->SetCurSel(3);
    third.GetDlgItem(1402)->SetFocus();
    EXPECT_EQ(item.record.style, Gdiplus::DashStyleDashDot);
    EXPECT_EQ(item.taken, 1);
    EXPECT_EQ(item.ended, 1);
    // The value was already committed on losing the focus, so this message must not commit it
    // again.
    editor->SendMessage(wmEditLabelFinalize, 0, 0);
    EXPECT_EQ(item.taken, 1);

    DashItem dropped;
    auto* aborted = new CLabelEditCtrl<CDashStyleCB, DashItem>(&dropped);
    // The dialog's window exists already, so the editor takes over the control with id 1401
    // instead of being added before Create.
    ASSERT_TRUE(aborted->SubclassDlgItem(1401, &third));
    // The abort comes first, and the finalize message after it must find nothing left to commit.
    aborted->SendMessage(wmLabelEditAbort, 0, 0);
    aborted->SendMessage(wmEditLabelFinalize, 0, 0);
    EXPECT_EQ(dropped.taken, 0);
    third.DestroyWindow();
    dialog.DestroyWindow();
}
