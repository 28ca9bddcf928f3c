/*
 * Shows a toolbar's items as an owner-drawn popup menu and runs the one chosen. ShowSelectorList
 * builds a tracker on the stack, calls Fill to append entries and find the common column sizes,
 * then Track to show the menu and get a command back. Each owner-drawn entry carries its toolbar
 * index as item data, which DrawItem uses to find the item again. Fill has to run once and before
 * Track: a second call would append the entries again and widen the padding again.
 */
#include "framework/toolbars/SelectorList.h"

#include "engine/core/client/ImageUtilities.h"
#include "framework/core/CAFWinApp.h"
#include "framework/toolbars/CAFToolbar.h"
#include "framework/toolbars/TextFields.h"
#include "gdiplus/Gdiplus.h"
#include "mfc/DC.h"
#include "win32/gdi/SystemColors.h"
#include "win32/user/SystemMetrics.h"
#include "win32/user/Window.h"

#include <algorithm>
#include <cmath>

using namespace Gdiplus;

CAFToolBarComboBoxTracker::CAFToolBarComboBoxTracker(CAFToolbar* toolbar) : m_toolbar(toolbar)
{
    NONCLIENTMETRICSA metrics{};
    // SystemParametersInfoA checks cbSize, so it is set before the call.
    metrics.cbSize = sizeof metrics;
    ::SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    CClientDC dc(toolbar);
    m_font = new Font(dc.GetSafeHdc(), &metrics.lfMenuFont);
    m_format = new StringFormat(StringFormatFlagsNoWrap);
    m_format->SetTrimming(StringTrimmingEllipsisCharacter);
    m_format->SetAlignment(StringAlignmentNear);
    m_format->SetLineAlignment(StringAlignmentCenter);
    m_highlightText = new SolidBrush(Color(SysColorToArgb(COLOR_HIGHLIGHTTEXT)));
    m_windowText = new SolidBrush(Color(SysColorToArgb(COLOR_WINDOWTEXT)));
    m_highlight = new SolidBrush(Color(SysColorToArgb(COLOR_HIGHLIGHT)));
    m_menu = new SolidBrush(Color(SysColorToArgb(COLOR_MENU)));
}

// The submenu wrappers are destroyed after this body. Without Detach each would still hold a
// handle that DestroyMenu has already destroyed along with the parent menu.
CAFToolBarComboBoxTracker::~CAFToolBarComboBoxTracker()
{
    // The submenus' popups go with this menu.
    for (auto& sub : m_subMenus) sub->Detach();
    DestroyMenu();
    delete m_font;
    delete m_format;
    delete m_highlightText;
    delete m_windowText;
    delete m_highlight;
    delete m_menu;
}

// An item's own tooltip wins, even an empty one. Otherwise field 1 of the command string is used:
// "Open a file\nOpen" gives "Open", and a string without a line feed is used whole.
CString CAFToolBarComboBoxTracker::TooltipText(int index) const
{
    const AFToolbarItem* item = m_toolbar->GetItem(index);
    if (!item) return CString();
    if (item->hasTooltip) return item->tooltip;
    CString text;
    AFLoadString(item->commandId, text);
    return AFGetTextFieldOrAll(text, 1);
}

void CAFToolBarComboBoxTracker::Fill()
{
    if (!m_hMenu) CreatePopupMenu();
    CClientDC dc(m_toolbar);
    Graphics graphics(dc.GetSafeHdc());
    const uint32_t mode = m_toolbar->GetMode();
    CAFToolBarComboBoxSubMenu* open = nullptr;
    for (int i = 0; i < m_toolbar->GetItemCount(); ++i) {
        const AFToolbarItem& item = *m_toolbar->GetItem(i);
        if ((item.flags & AFTBI_DISABLED) || !CAFToolbar::IsVisibleInMode(item.modeMask, mode)) continue;
        const CString tooltip = TooltipText(i);
        if (item.style == AFTBS_SUBMENUSTART || item.style == AFTBS_SUBMENUEND) {
            if (!open) {
                // The first mark opens a submenu under the item's text; the item has no entry.
                m_subMenus.push_back(std::make_unique<CAFToolBarComboBoxSubMenu>(this));
                // The vector owns the submenus by pointer, so this address stays valid when the
                // vector grows.
                open = m_subMenus.back().get();
                open->CreatePopupMenu();
                AppendMenu(MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(open->m_hMenu), tooltip);
                continue;
            }
            // The closing mark, unlike the opening one, becomes an entry itself, the last one in
            // the submenu.
            open->AppendMenu(MF_OWNERDRAW, item.commandId, reinterpret_cast<LPCSTR>(static_cast<UINT_PTR>(i)));
            open = nullptr;
        } else {
            CMenu* into = open ? static_cast<CMenu*>(open) : this;
            into->AppendMenu(MF_OWNERDRAW, item.commandId, reinterpret_cast<LPCSTR>(static_cast<UINT_PTR>(i)));
        }
        WideText wide;
        wide.FromAnsi(tooltip);
        if (wide.text) {
            RectF bounds;
            graphics.MeasureString(wide.text, wide.length, m_font, RectF(0, 0, 2500, 500), m_format, &bounds);
            // Rounded up so that no text is cut: a widest text of 61.2 gives 62, and 65 after the
            // padding below.
            m_textWidth = std::max(m_textWidth, static_cast<int>(std::ceil(bounds.Width)));
        }
        m_imageWidth = std::max(m_imageWidth, item.width);
        m_imageHeight = std::max(m_imageHeight, item.height);
    }
    // The padding is added after the loop, once the maxima are known, so it counts once and not
    // per item.
    m_textWidth += 3;
    m_imageWidth += 5;
    m_imageHeight += 2;
}

UINT CAFToolBarComboBoxTracker::Track(CPoint point)
{
    m_toolbar->ClientToScreen(&point);
    // TPM_RETURNCMD makes the call return the chosen command instead of posting WM_COMMAND, so the
    // caller has to run it. The toolbar owns the menu and receives its owner-draw messages.
    return static_cast<UINT>(TrackPopupMenu(TPM_RETURNCMD, point.x, point.y, m_toolbar));
}

// The entries share one size, taken from the widest text and the largest picture that Fill found.
void CAFToolBarComboBoxTracker::MeasureItem(LPMEASUREITEMSTRUCT mis)
{
    mis->itemWidth = static_cast<UINT>(m_textWidth + m_imageWidth);
    mis->itemHeight = static_cast<UINT>(m_imageHeight);
}

void CAFToolBarComboBoxTracker::DrawItem(LPDRAWITEMSTRUCT dis)
{
    const int index = static_cast<int>(dis->itemData);
    AFToolbarItem* item = const_cast<AFToolbarItem*>(m_toolbar->GetItem(index));
    if (!item) return;
    const bool selected = (dis->itemState & ODS_SELECTED) != 0;
    const CRect rc(dis->rcItem);
    Graphics graphics(dis->hDC);
    graphics.FillRectangle(selected ? m_highlight : m_menu, static_cast<INT>(rc.left), static_cast<INT>(rc.top),
                           static_cast<INT>(rc.Width()), static_cast<INT>(rc.Height()));
    // The offset cancels the item's place in the toolbar: with item x 40 and rc.left 2 it is -37,
    // which puts the picture at 3, one pixel inside the entry.
    m_toolbar->PaintItem(*item, graphics, nullptr, nullptr, nullptr, nullptr, nullptr, m_format, rc.left + 1 - item->x,
                         rc.top + 1 - item->y, selected ? item->commandId : 0, nullptr);
    WideText text;
    text.FromAnsi(TooltipText(index));
    if (!text.text) return;
    const RectF box(static_cast<REAL>(rc.left + m_imageWidth), static_cast<REAL>(rc.top), static_cast<REAL>(m_textWidth),
                    static_cast<REAL>(rc.Height()));
    graphics.DrawString(text.text, text.length, m_font, box, m_format, selected ? m_highlightText : m_windowText);
}

UINT CAFToolbar::ShowSelectorList(CPoint point)
{
    CAFToolBarComboBoxTracker tracker(this);
    tracker.Fill();
    const UINT command = tracker.Track(point);
    // 0 means that the menu was closed without a choice; the current item then stays as it was.
    if (command == 0) return 0;
    const int index = CommandToIndex(command);
    if (index < 0) return command;
    m_currentItem = index;
    InvalidateBackground();
    ExecuteWithRadioGroup(index);
    return command;
}
