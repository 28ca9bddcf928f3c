// CAFToolbar: the framework's toolbar. A control bar that draws everything itself with GDI+ and
// keeps its own items (image buttons with eight state images), embedded-control slots,
// separators, item groups and background images, built from a toolbar definition or from the
// item lists the toolbar manager hands it. Items post their commands to a command target and get
// their states through command-UI objects; elements are filtered by a numeric mode; a bar can show
// only its current item as a drop-down selector and can replace its embedded controls by pictures.
//
// The class is implemented in several files: CAFToolbar.cpp (building, states, commands,
// messages), ToolbarDrawing.cpp, ToolbarLayout.cpp and ToolbarInteraction.cpp.
#pragma once

#include "framework/toolbars/AFToolbarDefinition.h"
#include "framework/toolbars/ToolbarRecords.h"
#include "gdiplus/Color.h"
#include "gdiplus/GdiplusTypes.h"
#include "mfc/ControlBar.h"

#include <climits>
#include <memory>
#include <vector>

namespace Gdiplus {
class Bitmap;
class Font;
class Graphics;
class SolidBrush;
class StringFormat;
}  // namespace Gdiplus

// Run-time state bits of items, above the resource's initial flags.
constexpr uint32_t AFTBI_CHECKED = 0x10000;
constexpr uint32_t AFTBI_PRESSED = 0x20000;
constexpr uint32_t AFTBI_DISABLED = 0x40000;
constexpr uint32_t AFTBI_HIDDEN = 0x80000;
constexpr uint32_t AFTBI_INDETERMINATE = 0x100000;

// Window styles the bar interprets.
constexpr DWORD AFTBS_WRAP = 0x200;            // wraps into several rows or columns
constexpr DWORD AFTBS_SELECTOR = 0x10000;      // shows only its current item
constexpr DWORD AFTBS_NOBACKGROUND = 0x20000;  // no background images; sized by its client rectangle

// Messages of the bar.
constexpr UINT WM_AFTB_IDENTIFY = WM_USER + 280;       // answers 42
constexpr UINT WM_AFTB_PICTUREMODE = WM_USER + 281;    // wParam: enter (non-zero) or leave picture mode
constexpr UINT WM_AFTB_DROPCACHE = WM_USER + 282;      // drops the cached bitmaps
constexpr UINT WM_AFTB_PROMPT = WM_USER + 283;         // to the parent: lParam the prompt text or 0
constexpr UINT WM_AFTB_SETHOTCOMMAND = WM_USER + 284;  // wParam: the command under the mouse or 0

constexpr UINT AFTB_DROPDOWN_TIMER = 4717;
constexpr UINT AFTB_DROPDOWN_DELAY = 500;
constexpr UINT AFTB_DEFAULT_DROPDOWN_COMMAND = 2433;
constexpr int AFTB_SCROLL_STEP = 25;

// Element kinds of the hit test and of element queries.
constexpr int AFTB_ELEMENT_NONE = 0;
constexpr int AFTB_ELEMENT_ITEM = 1;
constexpr int AFTB_ELEMENT_CONTROL = 2;
constexpr int AFTB_ELEMENT_SEPARATOR = 3;
constexpr int AFTB_ELEMENT_GROUP = 4;

// An object that may take part in a bar's messages and updates (none in the player).
struct IAFToolbarItemHandler {
    // True ends the message's processing.
    virtual bool PreTranslateMessage(MSG* msg) = 0;
    // May change the update's target and its disable flag; false skips the update.
    virtual bool BeforeControlsUpdate(CCmdTarget*& target, BOOL& disableIfNoHandler) = 0;

protected:
    ~IAFToolbarItemHandler() = default;
};

// One item of a bar, in layout order.
struct AFToolbarItem {
    AFToolbarItem() = default;
    AFToolbarItem(const AFToolbarItem&) = delete;
    AFToolbarItem& operator=(const AFToolbarItem&) = delete;
    ~AFToolbarItem();

    void SetText(LPCSTR ansi);
    void FreeStateImages();
    bool HasImage(int state) const { return images[state] != nullptr; }

    WCHAR* text = nullptr;  // shown inside the text rectangle; null when empty
    int32_t textLength = 0;
    CString tooltip;        // replaces the command string when set
    bool hasTooltip = false;
    Gdiplus::Bitmap* images[AFTB_STATE_COUNT] = {};
    bool owned[AFTB_STATE_COUNT] = {};
    std::vector<uint8_t> hitMask;  // width x ceil(height / 8) bytes, empty: none
    RECT hitRect = {};
    RECT textRect = {};
    int32_t textShiftX = 0, textShiftY = 0;
    int32_t x = 0, y = 0, width = 0, height = 0;
    uint32_t modeMask = 0;
    uint32_t radioGroup = 0;
    uint8_t style = 0;
    uint32_t commandId = 0;
    UINT resourceId = 0, alternativeId = 0;
    uint32_t frameSetId = 0, overlaySetId = 0;
    // 0: the default. The toolbar manager hands menu handles through here: kept whole.
    UINT_PTR dropDownCommand = 0;
    bool dropDown = false;
    AFToolbarStateImage stateImages[AFTB_STATE_COUNT];
    uint32_t flags = 0;
    int definitionIndex = 0;
    int memberIndex = -1;  // index inside its layout block, -1 outside any
    CCmdTarget* target = nullptr;
    int lastState = AFTBST_NORMAL;
};

struct AFToolbarControlSlot {
    UINT id = 0;
    uint32_t modeMask = 0;
    RECT rect = {};
    int definitionIndex = 0;
    bool shown = true;
    Gdiplus::Bitmap* placeholder = nullptr;  // owned; picture mode
};

struct AFToolbarSeparator {
    Gdiplus::Bitmap* image = nullptr;  // owned
    float x = 0, y = 0, width = 0, height = 0;
    uint32_t modeMask = 0;
    int32_t kind = 0;
    uint32_t imageId = 0;
    int definitionIndex = 0;
    // Left out by the layout: next to another separator or at an end of the bar, where hidden
    // items have left it with nothing to separate.
    bool collapsed = false;
};

struct AFToolbarGroup {
    uint32_t captionId = 0;
    uint32_t modeMask = 0;
    Gdiplus::ARGB frameColor = 0;
    int32_t penWidth = 0;
    std::vector<uint32_t> commandIds;
    CString caption;
    RECT captionRect = {};
    RECT unionRect = {};
    bool valid = false;
    bool visible = false;
};

struct AFToolbarBackgroundSet {
    AFToolbarBackgroundDef def;
    Gdiplus::Bitmap* tile = nullptr;  // shared images of the image cache
    Gdiplus::Bitmap* start = nullptr;
    Gdiplus::Bitmap* end = nullptr;
};

// A loaded frame or overlay set of the bar's own resource.
struct AFToolbarImageSetCache {
    AFToolbarImageSetCache() = default;
    AFToolbarImageSetCache(const AFToolbarImageSetCache&) = delete;
    AFToolbarImageSetCache& operator=(const AFToolbarImageSetCache&) = delete;
    ~AFToolbarImageSetCache();

    uint16_t setId = 0;
    bool overlay = false;
    AFToolbarFrameSetDef frames;
    AFToolbarOverlaySetDef overlays;
    Gdiplus::Bitmap* images[AFTB_STATE_COUNT] = {};  // owned
};

// The saved design rectangle of a separator.
struct AFToolbarSavedPosition {
    float left = 0, top = 0, right = 0, bottom = 0;
};

class CAFToolbar : public CControlBar {
    DECLARE_DYNAMIC(CAFToolbar)
public:
    CAFToolbar();
    ~CAFToolbar() override;

    // The rectangle gives the border sizes and the window rectangle at once.
    using CControlBar::CreateEx;
    virtual BOOL CreateEx(CWnd* pParentWnd, DWORD dwCtrlStyle, DWORD dwStyle, const RECT& rect, UINT nID);

    // Building.
    BOOL LoadToolBar(UINT id, UINT alternativeId = 0);
    BOOL BuildFromDefinition(const AFToolbarDefinition& definition, UINT id, UINT alternativeId);
    BOOL BuildFromManagerRecord(const AFToolBarItemLists& record);
    UINT Reload(UINT alternativeId);
    void Reset();
    BOOL InsertImageItem(int position, UINT command, Gdiplus::Bitmap* bitmap, LPCSTR text);

    // Queries and changes.
    int GetItemCount() const { return static_cast<int>(m_items.size()); }
    const AFToolbarItem* GetItem(int index) const;
    int CommandToIndex(UINT command) const;
    uint32_t GetItemState(int index) const;
    uint32_t GetItemStateByCommand(UINT command) const;
    virtual CRect GetItemRect(int index) const;
    BOOL GetControlRect(UINT id, RECT& rect) const;
    BOOL HasElement(int kind, UINT id) const;
    UINT GetResourceId() const { return m_resourceId; }
    UINT GetAlternativeId() const { return m_alternativeId; }
    uint32_t GetDefinitionFlags() const { return m_definitionFlags; }
    uint32_t GetMode() const { return m_mode; }
    int GetOrientation() const { return m_orientation; }
    int GetDesignOrientation() const { return m_designOrientation; }
    CSize GetDesignSize() const { return CSize(m_designWidth, m_designHeight); }
    int GetVisibleExtent() const { return m_visibleExtent; }
    CPoint GetScroll() const { return CPoint(m_scrollX, m_scrollY); }
    const std::vector<int>& GetCuts() const { return m_cuts; }
    int GetControlSlotCount() const { return static_cast<int>(m_slots.size()); }
    const AFToolbarControlSlot* GetControlSlot(int index) const;
    int GetSeparatorCount() const { return static_cast<int>(m_separators.size()); }
    const AFToolbarSeparator* GetSeparator(int index) const;
    int GetGroupCount() const { return static_cast<int>(m_groups.size()); }
    int GetPressedItem() const { return m_pressedItem; }
    int GetPendingRadioItem() const { return m_pendingRadioItem; }
    int GetCurrentItem() const { return m_currentItem; }
    UINT GetHotCommand() const { return m_hotCommand; }
    bool IsPictureMode() const { return m_pictureMode; }
    // The index of the current background set, -1 for none.
    int GetCurrentBackground() const { return m_currentBackground; }

    void SetItemState(int index, uint32_t flags);
    BOOL SetItemText(int index, LPCSTR text);
    BOOL SetItemTooltip(int kind, UINT command, LPCSTR text);
    BOOL SetItemDropDownMenu(UINT command, UINT_PTR menuCommand);
    BOOL SetItemDropDown(UINT command, BOOL flag);
    // A target whose command handler runs the item's command directly instead of a post.
    BOOL SetItemCommandTarget(UINT command, CCmdTarget* target);
    void HideCommand(UINT command);
    BOOL ShowItem(UINT command, BOOL show);
    BOOL CheckRadioGroup(uint32_t groupId, UINT command);
    void SetOrientation(int orientation) { m_orientation = orientation; }
    void AppendGradient(const AFToolbarGradientDef& gradient) { m_gradients.push_back(gradient); }
    void RenumberElement(int kind, int oldIndex, UINT id, int newIndex);
    BOOL SetMode(uint32_t mode);
    virtual void SetItemHandler(IAFToolbarItemHandler* handler) { m_itemHandler = handler; }

    // Commands and command UI.
    virtual void UpdateItemsCmdUI(CCmdTarget* pTarget, BOOL bDisableIfNoHndler);
    virtual void UpdateControlsCmdUI(CCmdTarget* pTarget, BOOL bDisableIfNoHndler);
    virtual CWnd* GetCommandTarget();
    virtual void PostCommand(UINT_PTR command);
    virtual void ExecuteItem(AFToolbarItem& item);
    virtual void OnItemButtonDown(UINT nFlags, CPoint point);
    virtual void OnItemButtonUp(UINT nFlags, CPoint point);

    // Drawing (ToolbarDrawing.cpp).
    void BuildStateImages(AFToolbarItem& item, UINT overrideImageId);
    void PaintItem(AFToolbarItem& item, Gdiplus::Graphics& graphics, Gdiplus::Font* primaryFont,
                   Gdiplus::SolidBrush* textBrush, Gdiplus::Font* secondaryFont, Gdiplus::SolidBrush* checkedTextBrush,
                   Gdiplus::SolidBrush* disabledTextBrush, Gdiplus::StringFormat* format, int offsetX, int offsetY,
                   UINT hotCommand, const RECT* fitRect);
    void OnPrintClient(HDC hdc);
    LRESULT OnDrawChildBackground(Gdiplus::Graphics* graphics, const RECT* screenRect);
    // Drops the cached pictures and repaints.
    void InvalidateBackground();
    void InvalidateGroups();
    // The fitted text size of an item (ToolbarDrawing.cpp).
    int FitTextSize(AFToolbarItem& item, const LOGFONTA& font, HDC hdc);

    // Layout (ToolbarLayout.cpp).
    BOOL DoLayout(BOOL restore);
    BOOL RecalcLayout() { return DoLayout(FALSE); }
    // The resize handling: end-anchored elements, the visible extent, controls shown or hidden.
    void OnSizeChanged(int cx = 0, int cy = 0);
    void ComputeWrap();
    CPoint MapPointToLayout(CPoint point) const;
    BOOL GetElementRect(int index, int kind, RECT& rect) const;
    // The same in design coordinates (before wrapping into rows or columns).
    BOOL GetElementDesignRect(int index, int kind, RECT& rect) const;
    void ScrollBy(int delta);
    BOOL SwitchOrientation(BOOL restore);
    CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
    CSize CalcDynamicLayout(int nLength, DWORD nMode) override;
    void OnBarStyleChange(DWORD dwOldStyle, DWORD dwNewStyle) override;

    // Interaction (ToolbarInteraction.cpp).
    INT_PTR OnToolHitTest(CPoint point, TOOLINFO* pTI) const override;
    int HitTestItem(CPoint point) const;
    int HitTestElement(CPoint point, BOOL addScroll, int& index) const;
    void OpenItemDropDown(CPoint point);
    UINT ShowSelectorList(CPoint point);
    void ReleasePressedItem();
    // Executes an item as a click does: its radio group on every bar, then the item itself.
    void ExecuteWithRadioGroup(int index);

    // Whether an element with the mask shows in the mode (mode 0 shows all).
    static bool IsVisibleInMode(uint32_t mask, uint32_t mode) { return mode == 0 || (mask & mode) != 0; }
    // The mode the bar filters by: the toolbar manager's, or 0 when the definition ignores modes.
    uint32_t GetFilterMode() const;
    bool IsItemShown(const AFToolbarItem& item, uint32_t mode) const
    {
        return IsVisibleInMode(item.modeMask, mode) && !(item.flags & AFTBI_HIDDEN);
    }
    bool HasHotImages() const;

    // The framework's overridables.
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PostNcDestroy() override;
    void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) override;

protected:
    // What painting notes about items beyond the visible extent.
    struct Overflow {
        bool on = false;
        int largestStart = INT_MIN;
    };

    // Clears every element, font and saved position.
    void ClearElements();
    void ClearImageCaches();
    void DropCachedBitmaps();
    void ApplyColors(COLORREF colorA, COLORREF colorB);
    AFToolbarGroup MakeGroup(const AFToolbarGroupDef& def);
    // The steps of building after the elements: backgrounds, sizes, fonts, state images, layout.
    bool FinishBuild(CRect extent, const std::vector<AFToolBarBackgroundRecord>& backgrounds);
    void CreateFonts(HDC hdc);
    // Sorts the items into layout order: by design x (horizontal) or y (vertical), blocks kept
    // together in resource order.
    void SortItemsIntoLayoutOrder();
    void SortSlotsAndSeparatorsIntoLayoutOrder();
    // A separator's rectangle in the bar's current orientation.
    Gdiplus::RectF SeparatorRect(int index) const;
    void SaveDesignPositions();
    void RestoreDesignPositions();
    const AFToolbarImageSetCache* FindImageSet(uint32_t setId, bool overlay);
    void PaintBar();
    // Paints the cached picture; answers how far the bar must scroll back first (0: done).
    int PaintBarOnce();
    void PaintClientBackground(Gdiplus::Graphics& graphics, const CRect& client);
    void PaintBackgroundImages(Gdiplus::Graphics& graphics, const CRect& client);
    void PaintGroups(Gdiplus::Graphics& graphics);
    void PaintSeparators(Gdiplus::Graphics& graphics);
    void PaintItemIfVisible(Gdiplus::Graphics& graphics, int index, Overflow& overflow);
    // Whether the manager's customisation drags the item (or the block it belongs to).
    bool IsDragged(int index) const;
    void LoadArrowImages();
    // The display offset of an element in its wrapped row or column.
    CPoint WrapOffset(const RECT& designRect) const;
    bool HitItem(const AFToolbarItem& item, CPoint point) const;
    void UpdateGroupRects();
    void PlaceEndAnchoredControls(int& rightLimit, const CRect& client);
    bool IsWrapped() const { return !m_cuts.empty(); }
    bool IsHorizontal() const { return m_orientation == AFTB_HORIZONTAL; }

    // Message handlers.
    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnMouseLeave();
    afx_msg void OnCaptureChanged(CWnd* pWnd);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
    afx_msg LRESULT OnPrintClientMessage(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnIdentify(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPictureMode(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnDropCache(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSetHotCommand(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnDrawChildBackgroundMessage(WPARAM wParam, LPARAM lParam);

    UINT m_resourceId = 0;
    UINT m_alternativeId = 0;
    uint32_t m_definitionFlags = 0;
    uint32_t m_mode = 0;
    int m_orientation = 0;
    int m_designOrientation = 0;
    int m_designWidth = 0, m_designHeight = 0;
    int m_backgroundWidth = 0, m_backgroundHeight = 0;
    int m_visibleExtent = 0;
    int m_scrollX = 0, m_scrollY = 0;
    std::vector<int> m_cuts;

    UINT m_hotCommand = 0;
    int m_pressedItem = -1;
    int m_pendingRadioItem = -1;
    int m_currentItem = -1;

    bool m_pictureMode = false;
    int m_dragKind = 0;    // the element the manager's customisation drags in picture mode
    int m_dragIndex = -1;

    std::vector<std::unique_ptr<AFToolbarItem>> m_items;
    std::vector<AFToolbarControlSlot> m_slots;
    std::vector<AFToolbarSeparator> m_separators;
    std::vector<AFToolbarGroup> m_groups;
    std::vector<CPoint> m_savedItemPositions;
    std::vector<CRect> m_savedSlotRects;
    std::vector<AFToolbarSavedPosition> m_savedSeparatorRects;
    bool m_positionsSaved = false;
    std::vector<AFToolbarBackgroundSet> m_backgrounds;
    int m_currentBackground = -1;
    std::vector<AFToolbarGradientDef> m_gradients;
    std::vector<std::unique_ptr<AFToolbarImageSetCache>> m_imageSets;

    // Font specifications of the header (face id, weight), kept for rebuilding the fonts.
    uint32_t m_primaryFaceId = 0, m_secondaryFaceId = 0;
    int32_t m_primaryWeight = 0, m_secondaryWeight = 0;
    COLORREF m_colorB = 0;
    Gdiplus::Font* m_primaryFont = nullptr;
    Gdiplus::Font* m_secondaryFont = nullptr;
    Gdiplus::StringFormat* m_stringFormat = nullptr;
    Gdiplus::SolidBrush* m_textBrushA = nullptr;
    Gdiplus::SolidBrush* m_textBrushB = nullptr;
    Gdiplus::SolidBrush* m_disabledTextBrush = nullptr;

    Gdiplus::Bitmap* m_backgroundCache = nullptr;
    Gdiplus::Bitmap* m_barCache = nullptr;
    // Arrows: right, left, up, down, selector drop-down; shared images.
    Gdiplus::Bitmap* m_arrows[5] = {};
    bool m_arrowsLoaded = false;

    CRect m_backButton;
    CRect m_forwardButton;
    CPoint m_dragStart;
    bool m_trackingDrag = false;

    IAFToolbarItemHandler* m_itemHandler = nullptr;

    friend class CAFToolBarComboBoxTracker;
    DECLARE_MESSAGE_MAP()
};
