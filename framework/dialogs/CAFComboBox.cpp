/*
 * Runs a combo box whose list comes from FillList and whose selection is tied to a bound value
 * through SelectValue and StoreSelection. The list is filled on creation or, for a subclassed
 * control, at the first data exchange; m_filled keeps later exchanges from filling it again.
 * Changes of the selection lead to SyncDependents, which works out a state for each control in the
 * dependency table and passes the results to switchList. Drawing goes through DrawItem, with hooks
 * for the item content that do nothing here, and the object deletes itself with its window.
 */
#include "framework/dialogs/CAFComboBox.h"

#include "engine/core/client/ImageUtilities.h"
#include "framework/core/RegisteredMessages.h"
#include "framework/dialogs/AFControlConnector.h"
#include "framework/dialogs/AFDialogStrings.h"
#include "framework/toolbars/StatusPrompt.h"
#include "gdiplus/Gdiplus.h"
#include "mfc/DC.h"
#include "mfc/GdiObject.h"
#include "mfc/MessageBoxes.h"
#include "win32/gdi/Gdi.h"
#include "win32/user/Input.h"
#include "win32/user/SystemMetrics.h"

#include <algorithm>
#include <cstdlib>
#include <map>

namespace {

const UINT wmUpdateData = ::RegisterWindowMessageA(AFMSG_UPDATE_DATA);
const UINT wmSaveOrLoad = ::RegisterWindowMessageA(AFMSG_SAVE_OR_LOAD);
const UINT wmUpdateDisplay = ::RegisterWindowMessageA(AFMSG_UPDATE_DISPLAY);
const UINT wmCreateConnector = ::RegisterWindowMessageA(AFMSG_TB_CREATE_CONNECTOR);
const UINT wmMoveWithBuddy = ::RegisterWindowMessageA(AFMSG_MOVE_WITH_BUDDY);
const UINT wmWasSubclassed = ::RegisterWindowMessageA(AFMSG_WAS_SUBCLASSED);
const UINT wmComboBoxChanged = ::RegisterWindowMessageA(AFMSG_COMBO_BOX_CHANGED);
const UINT wmComboBoxFocusChanged = ::RegisterWindowMessageA(AFMSG_COMBO_BOX_FOCUS_CHANGED);
const UINT wmCmdUI = ::RegisterWindowMessageA(AFMSG_CMD_UI);

// Marks the end of a dependency table. An entry with both lists empty in the middle of a table
// would therefore cut off the rest.
bool isEmptyEntry(const AFComboDependency& entry) { return entry.enable[0] == 0 && entry.disable[0] == 0; }

}  // namespace

IMPLEMENT_DYNAMIC(CAFComboBox, CComboBox)

BEGIN_MESSAGE_MAP(CAFComboBox, CComboBox)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_SETFOCUS()
    ON_WM_KILLFOCUS()
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSELEAVE()
    ON_WM_ENABLE()
    ON_CONTROL_REFLECT(CBN_SELCHANGE, &CAFComboBox::OnSelChangeReflect)
    ON_CONTROL_REFLECT(CBN_SELENDOK, &CAFComboBox::OnSelEndOkReflect)
    ON_CONTROL_REFLECT(CBN_SELENDCANCEL, &CAFComboBox::OnSelEndCancelReflect)
    ON_CONTROL_REFLECT(CBN_DROPDOWN, &CAFComboBox::OnDropDownReflect)
    ON_CONTROL_REFLECT(CBN_CLOSEUP, &CAFComboBox::OnCloseUpReflect)
    ON_REGISTERED_MESSAGE(wmUpdateData, &CAFComboBox::OnUpdateDataMessage)
    ON_REGISTERED_MESSAGE(wmSaveOrLoad, &CAFComboBox::OnSaveOrLoadMessage)
    ON_REGISTERED_MESSAGE(wmCreateConnector, &CAFComboBox::OnCreateConnectorMessage)
    ON_REGISTERED_MESSAGE(wmMoveWithBuddy, &CAFComboBox::OnMoveWithBuddyMessage)
    ON_REGISTERED_MESSAGE(wmWasSubclassed, &CAFComboBox::OnSubclassedMessage)
END_MESSAGE_MAP()

CAFComboBox::CAFComboBox(const AFComboDependency* dependencies, bool followEnabled, bool showAlsoEnables)
    : m_dependencies(dependencies), m_followEnabled(followEnabled ? 1 : 0), m_showAlsoEnables(showAlsoEnables ? 1 : 0)
{
}

CAFComboBox::~CAFComboBox()
{
    if (m_connector) m_connector->Release();
}

// There is no switch for this, so the object must be created with new and not touched after its
// window is gone.
void CAFComboBox::PostNcDestroy() { delete this; }

BOOL CAFComboBox::PreCreateWindow(CREATESTRUCT& cs)
{
    // The style has to be right before the window exists, because an owner-drawn combo is measured
    // while it is being created.
    if (IsOwnerDrawVariable() && (cs.style & CBS_OWNERDRAWFIXED))
        cs.style = (cs.style & ~CBS_OWNERDRAWFIXED) | CBS_OWNERDRAWVARIABLE;
    return CComboBox::PreCreateWindow(cs);
}

void CAFComboBox::createChildWindows()
{
    // Creation and subclassing both come through here. The null tests keep an existing child
    // object from being replaced.
    if (WantsChildWindow(true) && !m_editWindow) m_editWindow = CreateEditWindow();
    if (WantsChildWindow(false) && !m_listWindow) m_listWindow = CreateListWindow();
}

int CAFComboBox::OnCreate(LPCREATESTRUCT)
{
    // The standard procedure has to set up the combo before child windows can be attached or items
    // added. Its -1 is passed on and stops the creation.
    if (Default() == -1) return -1;
    createChildWindows();
    Fill(false);
    return 0;
}

LRESULT CAFComboBox::OnSubclassed()
{
    // This window already exists, so PreCreateWindow cannot fix its style and it is changed in
    // place. The list is not filled here; the first UpdateData does that.
    if (IsOwnerDrawVariable() && (GetStyle() & CBS_OWNERDRAWFIXED))
        ModifyStyle(CBS_OWNERDRAWFIXED, CBS_OWNERDRAWVARIABLE, SWP_FRAMECHANGED);
    createChildWindows();
    return 1;
}

void CAFComboBox::OnDestroy()
{
    // WM_DESTROY reaches a parent before its children are destroyed, so both handles can still be
    // detached here.
    if (m_editWindow && m_editWindow->m_hWnd) m_editWindow->UnsubclassWindow();
    if (m_listWindow && m_listWindow->m_hWnd) m_listWindow->UnsubclassWindow();
    Default();
}

// ---------------------------------------------------------------------------------------------
// Filling and exchange
// ---------------------------------------------------------------------------------------------

int CAFComboBox::AddItem(LPCSTR text, DWORD_PTR data)
{
    // The item data can be set only once the item has an index. Until then the pending members
    // hold text and data for code that runs inside CB_ADDSTRING.
    m_adding = 1;
    m_pendingText = text;
    m_pendingData = data;
    int index = static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
    // Errors are negative and go back to the caller. In a sorted combo the index is where the item
    // landed, not necessarily the end.
    if (index >= 0) SetItemData(index, data);
    m_adding = 0;
    m_pendingText.Empty();
    m_pendingData = 0;
    return index;
}

int CAFComboBox::SelectIndex(int index)
{
    if (index == GetCurSel()) return index;
    // Setting the selection from code sends no CBN_SELCHANGE, so listeners stay silent and the
    // dependents are not synchronised. A caller that needs either must see to it.
    int result = SetCurSel(index);
    Invalidate(TRUE);
    return result;
}

bool CAFComboBox::SelectBoundValue()
{
    bool found = SelectValue();
    // Runs even when the value was not found, so the dependents match whatever is selected now.
    SyncDependents();
    return found;
}

void CAFComboBox::ResetContent() { SendMessage(CB_RESETCONTENT); }

void CAFComboBox::Fill(bool force)
{
    // Without force, a filled list keeps its items and its selection.
    if (m_filled && !force) return;
    SetRedraw(FALSE);
    ResetContent();
    FillList();
    SelectBoundValue();
    SetRedraw(TRUE);
    m_filled = 1;
    SyncDependents();
}

void CAFComboBox::Refill()
{
    // Unlike Fill, this neither selects the bound value nor updates the dependents.
    SetRedraw(FALSE);
    ResetContent();
    FillList();
    SetRedraw(TRUE);
    m_filled = 1;
}

void CAFComboBox::Refresh()
{
    Fill(true);
    Invalidate(TRUE);
}

LRESULT CAFComboBox::UpdateData(WPARAM flags, LPARAM)
{
    // On an unfilled combo this also selects the bound value, so a first call that stores works on
    // that selection.
    Fill(false);
    bool ok = (flags & 1) ? StoreSelection() : SelectBoundValue();
    // Bit 0 stores and bit 1 keeps a failure quiet. With flags 1 a failed store shows the message
    // and takes the focus back, with 3 it only returns 0. A failed load, flags 0, is quiet too.
    if ((flags & 1) && !ok && !(flags & 2)) {
        AfxMessageBox(AFLoadDialogString(AF_IDS_NO_SELECTION), MB_ICONERROR | MB_HELP, AF_IDS_NO_SELECTION);
        SetFocus();
    }
    return ok ? 1 : 0;
}

LRESULT CAFComboBox::SaveOrLoad(WPARAM flags, CString* text)
{
    if (!text) return 1;
    if (flags & 1) {
        // The text holds the position in the list, not the item's data, so it fits only a list in
        // the same order. No selection is written as -1, and loading -1 clears the selection
        // again.
        text->Format("%d", GetCurSel());
    } else {
        SetCurSel(std::atoi(*text));
        SyncDependents();
    }
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Changes and dependents
// ---------------------------------------------------------------------------------------------

LRESULT CAFComboBox::SetConnector(IAFControlConnectorFactory* factory)
{
    if (!factory) return 0;
    // The old reference is given up before the new connector is made. With a null factory the old
    // connector stays.
    if (m_connector) m_connector->Release();
    m_connector = factory->CreateComboConnector(this);
    return reinterpret_cast<LRESULT>(m_connector);
}

void CAFComboBox::SetChangeListener(IAFComboChangeListener* listener) { m_changeListener = listener; }

void CAFComboBox::NotifyChange(LPARAM)
{
    if (m_changeListener) m_changeListener->OnComboChanged(this);
    // The listener has been told by now in either case. A claim only keeps the update message from
    // the parent.
    if (m_connector && m_connector->ClaimChange(true)) return;
    if (CWnd* parent = GetParent()) parent->SendMessage(wmUpdateDisplay, reinterpret_cast<WPARAM>(this), 0);
}

LRESULT CAFComboBox::OnSelChange()
{
    // The parent's display update runs first, and the dependents are set after it, so their state
    // has the last word. The posted message arrives when all this is done.
    NotifyChange(0);
    SyncDependents();
    OnChanged();
    if (CWnd* parent = GetParent()) parent->PostMessage(wmComboBoxChanged, reinterpret_cast<WPARAM>(this), 1);
    return 0;
}

void CAFComboBox::OnChanged() {}
LRESULT CAFComboBox::OnCloseUp() { return 0; }
LRESULT CAFComboBox::OnSelEndOk() { return 0; }
LRESULT CAFComboBox::OnSelEndCancel() { return 0; }

void CAFComboBox::switchList(const std::vector<int>& ids, bool on)
{
    if (ids.empty()) return;
    // A disabled combo may still switch controls off, but not on.
    if (on && m_followEnabled && !IsWindowEnabled()) return;
    if (m_connector) {
        // The connector takes a list that ends with 0, which the vector does not have. Negative
        // ids are passed on with their sign.
        std::vector<int> list(ids);
        list.push_back(0);
        if (m_connector->SwitchDependents(on, m_showAlsoEnables != 0, list.data())) return;
    }
    CWnd* parent = GetParent();
    if (!parent) return;
    for (int id : ids) {
        CWnd* control = parent->GetDlgItem(std::abs(id));
        if (!control) continue;
        // The sign selects the effect: -1005 shows or hides control 1005, while 1005 enables or
        // disables it. SW_SHOWNA shows it without activating it.
        if (id < 0) {
            control->ShowWindow(on ? SW_SHOWNA : SW_HIDE);
            if (m_showAlsoEnables) control->EnableWindow(on);
        } else {
            control->EnableWindow(on);
        }
    }
}

void CAFComboBox::SyncDependents()
{
    if (!m_dependencies || !m_hWnd) return;
    int selection = GetCurSel();
    // Table values are compared with the low 32 bits of the item data.
    DWORD data = selection >= 0 ? static_cast<DWORD>(GetItemData(selection)) : 0;
    std::map<int, bool> state;
    const AFComboDependency* match = nullptr;
    for (const AFComboDependency* entry = m_dependencies; !isEmptyEntry(*entry); ++entry) {
        // With nothing selected no entry matches, so the enable lists go off and the disable lists
        // go on.
        bool matched = selection >= 0 && entry->value == data;
        for (const int* id = entry->disable; *id; ++id) state[*id] = !matched;
        for (const int* id = entry->enable; *id; ++id) state[*id] = matched;
        if (matched) match = entry;
    }
    // Later entries overwrite earlier ones, so the matching entry is applied once more. If the
    // entries for 1 and 2 both enable control 10 and 1 is selected, the loop sets 10 to true and
    // then to false, and this step makes it true again. Of several matching entries the last one
    // counts, and within it enable beats disable.
    if (match) {
        for (const int* id = match->disable; *id; ++id) state[*id] = false;
        for (const int* id = match->enable; *id; ++id) state[*id] = true;
    }
    // Each id now has one final state and is switched once. An id and its negative are separate
    // keys, so enabling and visibility are decided apart.
    std::vector<int> off, on;
    for (const auto& [id, value] : state) (value ? on : off).push_back(id);
    switchList(off, false);
    switchList(on, true);
}

// ---------------------------------------------------------------------------------------------
// Focus, enable and hover
// ---------------------------------------------------------------------------------------------

void CAFComboBox::OnSetFocus(CWnd*)
{
    Default();
    // The last argument tells gaining the focus, 1, from losing it, 0.
    if (CWnd* parent = GetParent()) parent->PostMessage(wmComboBoxFocusChanged, reinterpret_cast<WPARAM>(this), 1);
}

void CAFComboBox::OnKillFocus(CWnd*)
{
    Default();
    if (CWnd* parent = GetParent()) parent->PostMessage(wmComboBoxFocusChanged, reinterpret_cast<WPARAM>(this), 0);
}

void CAFComboBox::OnEnable(BOOL)
{
    Default();
    if (CWnd* parent = GetParent()) parent->PostMessage(wmCmdUI, reinterpret_cast<WPARAM>(this), 0);
    // Dependents that switchList held back while the combo was disabled can be switched on now.
    if (m_followEnabled) SyncDependents();
}

void CAFComboBox::OnMouseMove(UINT, CPoint)
{
    Default();
    // One leave request covers the whole stay, and OnMouseLeave clears the flag for the next one.
    if (m_hover) return;
    m_hover = 1;
    TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, m_hWnd, 0};
    ::TrackMouseEvent(&track);
    SetStatusMessageId(this, static_cast<UINT>(GetDlgCtrlID()));
}

void CAFComboBox::OnMouseLeave()
{
    m_hover = 0;
    ClearStatusMessage(this, false);
    Default();
}

// ---------------------------------------------------------------------------------------------
// Drop-down width, measuring and drawing
// ---------------------------------------------------------------------------------------------

bool CAFComboBox::AutoDropWidth() { return true; }

LRESULT CAFComboBox::OnDropDown()
{
    if (!AutoDropWidth()) return 0;
    int width = GetMaxItemWidth();
    // The list is widened but not narrowed: with a widest item of 180, a width of 120 becomes 180
    // and one of 200 stays. A width of 0 means that nothing could be measured.
    if (width != 0 && GetDroppedWidth() < width) SetDroppedWidth(static_cast<UINT>(width));
    return 0;
}

bool CAFComboBox::GetItemText(int index, CString& text)
{
    int length = GetLBTextLen(index);
    // An empty item counts as no text, just like an error, and leaves the caller's string as it
    // was.
    if (length == 0 || length == CB_ERR) return false;
    GetLBText(index, text);
    return true;
}

int CAFComboBox::MeasureOwnerDrawWidth(CDC*, int) { return 0; }

int CAFComboBox::MeasureTextWidth(CDC* dc, int index)
{
    CString text;
    if (!GetItemText(index, text)) return 0;
    return dc->GetTextExtent(text).cx;
}

int CAFComboBox::GetMaxItemWidth()
{
    if (!m_hWnd) return 0;
    CClientDC dc(this);
    // A new DC starts with the system font, so the combo's own font is needed for true widths.
    CFont* old = dc.SelectObject(GetFont());
    // Owner-drawn items are measured by their own hook. Its default of 0 leaves the drop-down
    // width unchanged.
    const bool ownerDrawn = IsOwnerDrawVariable() || (GetStyle() & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE));
    int widest = 0;
    for (int i = 0, n = GetCount(); i < n; ++i)
        widest = std::max(widest, ownerDrawn ? MeasureOwnerDrawWidth(&dc, i) : MeasureTextWidth(&dc, i));
    if (old) dc.SelectObject(old);
    return widest;
}

bool CAFComboBox::IsOwnerDrawVariable() { return false; }
bool CAFComboBox::DrawsItemFrame() { return false; }
int CAFComboBox::GetMinItemHeight() { return 11; }
void CAFComboBox::DrawItemContent(Gdiplus::Graphics*, const RECT&, DWORD, DWORD, LPDRAWITEMSTRUCT) {}
void CAFComboBox::DrawItemContentGdi(const RECT&, COLORREF, COLORREF, LPDRAWITEMSTRUCT) {}
CWnd* CAFComboBox::CreateEditWindow() { return nullptr; }
CWnd* CAFComboBox::CreateListWindow() { return nullptr; }
bool CAFComboBox::WantsChildWindow(bool) { return false; }

void CAFComboBox::MeasureItem(LPMEASUREITEMSTRUCT measureItem)
{
    if (measureItem->CtlType == ODT_MENU) {
        Default();
        return;
    }
    LOGFONTA font{};
    // Before the window exists, or when it has no font of its own, the icon title font sets the
    // height.
    CFont* own = m_hWnd ? GetFont() : nullptr;
    if (!own || !own->GetLogFont(&font)) ::SystemParametersInfoA(SPI_GETICONTITLELOGFONT, sizeof font, &font, 0);
    measureItem->itemWidth = 30;
    // A negative lfHeight gives the character height, hence the absolute value. With the default
    // minimum of 11, -13 gives 13 + 4 = 17 and -8 gives 11 + 4 = 15.
    measureItem->itemHeight = static_cast<UINT>(std::max(std::abs(static_cast<int>(font.lfHeight)), GetMinItemHeight()) + 4);
}

void CAFComboBox::DrawItem(LPDRAWITEMSTRUCT drawItem)
{
    DWORD text, back;
    // Focus is tested first, so a focused item shows the highlight colours even when it is
    // disabled.
    if (drawItem->itemState & ODS_FOCUS) {
        text = Gdiplus::SysColorToArgb(COLOR_HIGHLIGHTTEXT);
        back = Gdiplus::SysColorToArgb(COLOR_HIGHLIGHT);
    } else {
        const bool disabled = (drawItem->itemState & ODS_DISABLED) != 0;
        text = Gdiplus::SysColorToArgb(disabled ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT);
        back = Gdiplus::SysColorToArgb(disabled ? COLOR_BTNFACE : COLOR_WINDOW);
    }
    RECT rect = drawItem->rcItem;
    {
        Gdiplus::Graphics g(drawItem->hDC);
        if (!(drawItem->itemState & ODS_COMBOBOXEDIT) && DrawsItemFrame()) {
            Gdiplus::Pen frame(Gdiplus::Color((drawItem->itemState & ODS_FOCUS) ? text : 0xFFFF0000u), 1.0f);
            // GDI+ draws the far edges at left + width and top + height, so 1 is taken off to stay
            // inside the item. The rectangle then shrinks by 1 so that the fill spares the frame.
            g.DrawRectangle(&frame, rect.left, rect.top, rect.right - rect.left - 1, rect.bottom - rect.top - 1);
            ::InflateRect(&rect, -1, -1);
        }
        Gdiplus::SolidBrush fill{Gdiplus::Color(back)};
        Gdiplus::Rect area(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
        g.FillRectangle(&fill, area);
        g.SetSmoothingMode(Gdiplus::SmoothingModeDefault);
        // Keeps content drawn through g from spilling into neighbouring items.
        g.SetClip(area);
        // An itemID of -1 means there is no item, as in an empty combo; only the background is
        // painted.
        if (drawItem->itemID != static_cast<UINT>(-1)) DrawItemContent(&g, rect, text, back, drawItem);
    }
    // ARGB keeps red in the high colour byte and COLORREF in the low one: 0xFF112233 becomes
    // 0x00332211.
    auto toColorRef = [](DWORD argb) { return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF); };
    // Runs after the block has destroyed the Graphics object, so plain GDI has the DC to itself
    // and draws on top.
    if (drawItem->itemID != static_cast<UINT>(-1)) DrawItemContentGdi(rect, toColorRef(text), toColorRef(back), drawItem);
}

void CAFComboBox::DrawCustomItem(NMCUSTOMDRAW* customDraw)
{
    // The notification is recast as an owner-draw request so that both ways share DrawItem. Focus,
    // checked and selected are the states carried over.
    DRAWITEMSTRUCT item{};
    item.CtlType = 102;
    item.itemID = static_cast<UINT>(customDraw->dwItemSpec);
    if (customDraw->uItemState & CDIS_FOCUS) item.itemState |= ODS_FOCUS;
    if (customDraw->uItemState & CDIS_CHECKED) item.itemState |= ODS_CHECKED;
    if (customDraw->uItemState & CDIS_SELECTED) item.itemState |= ODS_SELECTED;
    item.hDC = customDraw->hdc;
    item.rcItem = customDraw->rc;
    item.itemData = static_cast<ULONG_PTR>(customDraw->lItemlParam);
    item.hwndItem = m_hWnd;
    int old = ::SetBkMode(customDraw->hdc, OPAQUE);
    DrawItem(&item);
    ::SetBkMode(customDraw->hdc, old);
}

// ---------------------------------------------------------------------------------------------
// Moving with a buddy and the registered messages
// ---------------------------------------------------------------------------------------------

LRESULT CAFComboBox::MoveWithBuddy(const RECT* rect, BOOL repaint)
{
    if (!rect) return 0;
    RECT window;
    GetWindowRect(&window);
    // Only the height is taken from the window, so its screen coordinates need no conversion.
    // Position and width come from the given rectangle.
    MoveWindow(rect->left, rect->top, rect->right - rect->left, window.bottom - window.top, repaint);
    // The message's own number serves as a nonzero answer that the move was done; a missing
    // rectangle gives 0.
    return static_cast<LRESULT>(wmMoveWithBuddy);
}

LRESULT CAFComboBox::OnUpdateDataMessage(WPARAM wParam, LPARAM lParam) { return UpdateData(wParam, lParam); }
LRESULT CAFComboBox::OnSaveOrLoadMessage(WPARAM wParam, LPARAM lParam)
{
    return SaveOrLoad(wParam, reinterpret_cast<CString*>(lParam));
}
LRESULT CAFComboBox::OnCreateConnectorMessage(WPARAM wParam, LPARAM)
{
    return SetConnector(reinterpret_cast<IAFControlConnectorFactory*>(wParam));
}
LRESULT CAFComboBox::OnMoveWithBuddyMessage(WPARAM wParam, LPARAM lParam)
{
    return MoveWithBuddy(reinterpret_cast<const RECT*>(wParam), static_cast<BOOL>(lParam));
}
LRESULT CAFComboBox::OnSubclassedMessage(WPARAM, LPARAM) { return OnSubclassed(); }
