// The list view ("SysListView32"): items with text, images, state and data shown as icons,
// small icons, a list or a report with columns under a header. ListView.cpp answers the
// messages and keeps the items, ListViewGeometry.cpp places them and hit-tests,
// ListViewPainter.cpp draws them.
#pragma once

#include "comctl/ControlWindow.h"
#include "comctl/LabelEditor.h"

#include <string>
#include <vector>

namespace korvelin::comctl {

class ListView : public ControlWindow {
public:
    ListView(HWND hwnd, const CREATESTRUCTA* create);
    ~ListView() override;

protected:
    LRESULT handle(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void paint(HDC dc, const RECT& client) override;
    void fontChanged() override;

private:
    struct SubItem {
        std::string text;
        bool textCallback = false;
        int image = I_IMAGENONE;
    };
    struct Item {
        std::string text;
        bool textCallback = false;
        int image = 0;
        UINT state = 0;
        LPARAM param = 0;
        int indent = 0;
        std::vector<UINT> columns;
        std::vector<std::pair<int, SubItem>> subItems;  // by sub-item number
        POINT position{0, 0};                           // icon and small-icon views, view coordinates
        const SubItem* subItem(int sub) const;
        SubItem& subItemSlot(int sub);
    };
    struct Column {
        int subItem = 0;
        int format = LVCFMT_LEFT;
        std::string text;
        int image = -1;
    };
    // What a painter or hit test needs of one item, in client coordinates.
    struct ItemBox {
        RECT bounds{0, 0, 0, 0};
        RECT icon{0, 0, 0, 0};
        RECT state{0, 0, 0, 0};
        RECT label{0, 0, 0, 0};
    };

    // ListView.cpp: items and notifications.
    int count() const { return static_cast<int>(items_.size()); }
    bool valid(int i) const { return i >= 0 && i < count(); }
    DWORD view() const { return style() & LVS_TYPEMASK; }
    bool iconLike() const { return view() == LVS_ICON || view() == LVS_SMALLICON; }
    int insertItem(const LVITEMA* item);
    bool deleteItem(int i);
    bool deleteAll(bool destroying);
    bool getItem(LVITEMA* item);
    bool setItem(const LVITEMA* item);
    bool setState(int i, UINT state, UINT mask);
    bool setStateAll(UINT state, UINT mask);
    int nextItem(int start, UINT flags) const;
    int findItem(int start, const LVFINDINFOA* find);
    bool sortItems(PFNLVCOMPARE compare, LPARAM param, bool byIndex);
    void selectOnly(int i, bool focus);
    std::string itemText(int i, int sub);
    int itemImage(int i);
    UINT itemState(int i);
    bool askDisplayInfo(int i, int sub, UINT mask, LVITEMA& out, char* buffer, int size);
    LRESULT notifyItem(UINT code, int i, int sub, UINT changed, UINT oldState, UINT newState, POINT at);
    LRESULT notifyActivate(UINT code, int i, POINT at);
    int insertColumn(int index, const LVCOLUMNA* column);
    bool deleteColumn(int index);
    bool getColumn(int index, LVCOLUMNA* column) const;
    bool setColumn(int index, const LVCOLUMNA* column);
    int columnWidth(int index) const;
    bool setColumnWidth(int index, int width);
    LRESULT headerNotify(NMHDR* hdr);
    DWORD setExtendedStyle(DWORD mask, DWORD value);
    void makeCheckBoxImages();
    HIMAGELIST setImageList(int which, HIMAGELIST list);
    bool setBackgroundImage(const LVBKIMAGEA* image);
    bool getBackgroundImage(LVBKIMAGEA* image) const;
    HWND editLabel(int i);
    void endLabelEdit(bool commit);
    void keyDown(UINT vk);
    void typeAhead(char c);
    void mouseDown(POINT p, bool right, bool doubleClick);
    void mouseUp(POINT p, bool right);
    void mouseMove(POINT p, WPARAM keys);
    void cancelPress();
    void scrollBy(int dx, int dy);
    bool ensureVisible(int i, bool partial);
    void itemsChanged();
    // Placement, scroll range and bars are brought up to date lazily, before the next use.
    void needLayout();
    void ensureLayout();
    void invalidateItem(int i);
    HIMAGELIST createDragImage(int i, POINT* origin);

    // ListViewGeometry.cpp: placement, extents and hit testing.
    SIZE smallImageSize() const;
    SIZE largeImageSize() const;
    SIZE stateImageSize() const;
    int lineHeight() const;
    int rowHeight() const;
    int headerHeight() const;
    SIZE iconSpacing() const;
    SIZE smallCell() const;
    int widestLabel() const;
    int listColumnWidthNow() const;
    int rowsPerListColumn() const;
    void layoutHeader();
    void arrange();
    POINT freeSlot(int except) const;
    ItemBox itemBox(int i);
    RECT itemRect(int i, int code);
    RECT subItemRect(int i, int sub, int code);
    int columnLeft(int index) const;
    std::vector<int> columnOrder() const;
    int hitTest(POINT p, UINT& flags, int* subItem);
    SIZE contentSize();
    void clampScroll();
    void updateScrollBars(SIZE content);
    int topIndex() const;
    int countPerPage() const;
    int neighbour(int i, UINT direction);
    int nearest(POINT p, UINT direction);

    // ListViewPainter.cpp: drawing.
    void drawBackground(HDC dc, const RECT& client);
    void drawItem(HDC dc, int i, const ItemBox& box, COLORREF text, COLORREF textBack, LRESULT itemDraw);
    void drawReportRow(HDC dc, int i, const ItemBox& box, COLORREF text, COLORREF textBack, LRESULT itemDraw);
    LRESULT customDraw(HDC dc, DWORD stage, int item, int sub, const RECT& rect, COLORREF& text, COLORREF& textBack);
    bool showsSelection() const;

    std::vector<Item> items_;
    std::vector<Column> columns_;
    HWND header_ = nullptr;
    HIMAGELIST images_[3] = {nullptr, nullptr, nullptr};
    HIMAGELIST checkBoxes_ = nullptr;  // ours, the state list of LVS_EX_CHECKBOXES
    COLORREF background_, text_, textBack_;
    UINT callbackMask_ = 0;
    DWORD extended_ = 0;
    SIZE spacing_{0, 0};  // icon spacing set by LVM_SETICONSPACING; 0 = default
    int listColumnWidth_ = 0;
    POINT scroll_{0, 0};
    bool explicitPositions_ = false;
    int mark_ = -1, hot_ = -1;
    HWND tooltips_ = nullptr;
    DWORD hoverTime_ = 0xFFFFFFFF;  // the system's hover time
    bool redraw_ = true;
    bool updatingBars_ = false;
    bool layoutDirty_ = true, inLayout_ = false;
    HBITMAP backImage_ = nullptr;
    ULONG backFlags_ = 0;
    int backX_ = 0, backY_ = 0;
    LabelEditor editor_;
    int editItem_ = -1;
    bool ending_ = false;
    // Mouse press in progress: the item, where, which button, and whether a drag began.
    int pressItem_ = -1;
    POINT pressPoint_{0, 0};
    bool pressRight_ = false, pressActive_ = false, editOnRelease_ = false;
    std::string search_;
    DWORD searchTime_ = 0;
    // Measurements kept between changes of the items, the images or the font.
    mutable int lineHeight_ = 0;
    mutable int autoColumnWidth_ = 0;  // list view columns and small-icon cells
    void textsChanged() { autoColumnWidth_ = 0; }
};

}  // namespace korvelin::comctl
