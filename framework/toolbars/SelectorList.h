// The drop-down list of a toolbar in selector mode: an owner-drawn popup menu with one entry per
// item (its picture and its tooltip text), items between two submenu marks gathered in a submenu.
#pragma once

#include "mfc/Geometry.h"
#include "mfc/Menu.h"

#include <memory>
#include <vector>

namespace Gdiplus {
class Font;
class SolidBrush;
class StringFormat;
}  // namespace Gdiplus

class CAFToolbar;
class CAFToolBarComboBoxSubMenu;

class CAFToolBarComboBoxTracker : public CMenu {
public:
    explicit CAFToolBarComboBoxTracker(CAFToolbar* toolbar);
    ~CAFToolBarComboBoxTracker() override;

    // Fills the popup from the toolbar's items that are enabled and shown in its mode.
    void Fill();
    // Tracks the popup at a point of the toolbar's client area; answers the chosen command or 0.
    UINT Track(CPoint point);

    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;
    void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct) override;

    int TextWidth() const { return m_textWidth; }
    int ImageWidth() const { return m_imageWidth; }
    int ImageHeight() const { return m_imageHeight; }

private:
    CString TooltipText(int index) const;

    CAFToolbar* m_toolbar;
    Gdiplus::Font* m_font = nullptr;
    Gdiplus::StringFormat* m_format = nullptr;
    Gdiplus::SolidBrush* m_highlightText = nullptr;
    Gdiplus::SolidBrush* m_windowText = nullptr;
    Gdiplus::SolidBrush* m_highlight = nullptr;
    Gdiplus::SolidBrush* m_menu = nullptr;
    std::vector<std::unique_ptr<CAFToolBarComboBoxSubMenu>> m_subMenus;
    int m_textWidth = 0;
    int m_imageWidth = 0;
    int m_imageHeight = 0;
};

// A submenu of the list; drawn and measured by its tracker.
class CAFToolBarComboBoxSubMenu : public CMenu {
public:
    explicit CAFToolBarComboBoxSubMenu(CAFToolBarComboBoxTracker* tracker) : m_tracker(tracker) {}
    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override { m_tracker->DrawItem(lpDrawItemStruct); }
    void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct) override { m_tracker->MeasureItem(lpMeasureItemStruct); }

private:
    CAFToolBarComboBoxTracker* m_tracker;
};
