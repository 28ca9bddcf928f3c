// A child window that stacks dialogs (or any child windows) vertically as bands, each under a
// caption that collapses or expands it. Bands can be hidden, grouped into tab sets, resized with
// the mouse, scrolled, and stored and restored as a layout blob.
#pragma once

#include "framework/dialogs/IAFDialogContainer.h"
#include "gdiplus/Color.h"
#include "mfc/ScrollBar.h"
#include "mfc/StringT.h"
#include "mfc/Wnd.h"

#include <vector>

class CAFDlgExpandButton;
class CMouseScrollTracker;
class CTabCtrlEx;
class CFont;
class AFContainerImageSet;
namespace Gdiplus {
class Bitmap;
class Font;
class Graphics;
}  // namespace Gdiplus

// Private messages between a container and its caption buttons.
enum : UINT {
    WM_AFDC_EXPAND = WM_USER + 186,
    WM_AFDC_SELECTTAB = WM_USER + 187,
    WM_AFDC_ZONE8 = WM_USER + 188,
    WM_AFDC_ZONE4 = WM_USER + 189,
    WM_AFDC_SENDPROPS = WM_USER + 190,
    WM_AFDC_RECVPROPS = WM_USER + 191,
    WM_AFDC_ZONE40 = WM_USER + 192,
    WM_AFDC_DRAGBAND = WM_USER + 193,
    WM_AFDC_STORECONTENTS = WM_USER + 194,
    WM_AFDC_LOADCONTENTS = WM_USER + 195,
    WM_AFDC_CONTENTS3 = WM_USER + 196,
    WM_AFDC_MENUQUERY = WM_USER + 197,
    WM_AFDC_TOGGLEEXCLUSIVE = WM_USER + 198,
    WM_AFDC_MENU199 = WM_USER + 199,
    WM_AFDC_EXPANDALL = WM_USER + 200,
    WM_AFDC_SUBBANDSELECTED = WM_USER + 201,
    // The container to itself: captions of bands dragged out may go now.
    WM_AFDC_RETIRED = WM_USER + 202
};

// What a caption sends with WM_USER+193.
struct AFBandDragInfo {
    POINT screen;
    int bandIndex;
    int tabIndex;
};

// What a caption forwards with "AFWmParentIsDlgCont".
struct AFForwardedMouse {
    POINT screen;
    UINT keyFlags;
};

inline constexpr int kAFCaptionButtonId = 52004;
// The tallest band: no window is taller (the layout gives up on larger client areas too).
inline constexpr int kMaxBandHeight = 32760;
inline constexpr int kAFContainerImageCount = 40;  // 39 caption images and the tile

// Where a tabbed container shows one group of bands.
struct AFGroupPlacement {
    int key = 0;
    int band = -1;     // the band shown
    RECT rect{};       // from the largest band sizes
    RECT content{};    // the shown window's rectangle
    bool fixed = false;
    int tab = -1;      // the group's tab control
    int nested = -1;   // the tab control of the shown band's sub-bands
};

class CAFDialogContainer : public CWnd, public IAFDialogContainer {
    DECLARE_DYNAMIC(CAFDialogContainer)
public:
    explicit CAFDialogContainer(bool tabbed);
    ~CAFDialogContainer() override;

    // IAFDialogContainer
    CWnd* GetWnd() override { return this; }
    int GetStateSize() override;
    bool GetState(BYTE* buffer, int size) override;
    bool SetState(const BYTE* buffer, int size) override;
    void EnableLayout(bool enable) override;
    void SetDropAcceptMode(int mode) override { m_dropAcceptMode = mode; }
    void SetDropHandler(IAFBandDropHandler* handler) override { m_dropHandler = handler; }
    void ReservedA(int, int, int, int, int, int, int, int, int, int) override {}
    bool AddBand(int id, CWnd* window, DWORD flags, void* picture, int captionId) override;
    bool InsertBand(int index, int id, CWnd* window, DWORD flags, void* picture, int captionId) override;
    bool AddTab(int groupBandId, int id, CWnd* window, DWORD flags, void* picture, int captionId) override;
    bool AddBandDeferred(IAFBandWindowCreator* creator, int id, CWnd* window, DWORD flags, void* picture,
                         int captionId) override;
    bool InsertBandDeferred(IAFBandWindowCreator* creator, int index, int id, CWnd* window, DWORD flags,
                            void* picture, int captionId) override;
    bool AddTabDeferred(IAFBandWindowCreator* creator, int groupBandId, int id, CWnd* window, DWORD flags,
                        void* picture, int captionId) override;
    int GetBandIndex(CWnd* window) override;
    int GetBandIndexById(int id) override;
    void ForEachBandWithCaptionId(int captionId, IAFBandCallback* callback) override;
    int GetBandCount() override { return static_cast<int>(m_bands.size()); }
    int GetCaptionId(CWnd* window) override;
    bool SetCaptionId(CWnd* window, int captionId) override;
    int GetBandId(CWnd* window) override;
    // Whether the window is one of the bands or tabs.
    bool HoldsBand(CWnd* window) const;
    bool RemoveBand(CWnd* window) override;
    bool RemoveBandWindow(CWnd* window) override { return RemoveBand(window); }
    bool ReplaceBandWindow(CWnd* oldWindow, CWnd* newWindow) override;
    bool ExpandBand(CWnd* window, bool expand) override;
    bool ExpandBandById(int id, bool expand) override;
    bool OpenBand(CWnd* window) override { return ExpandBand(window, true); }
    bool ShowBand(CWnd* window, bool show) override;
    bool ShowBandById(int id, bool show) override;
    bool IsBandOpen(CWnd* window, bool ignoreCollapsed) override;
    bool IsBandOpenById(int id, bool ignoreCollapsed) override;
    void SetBandHeight(CWnd* window, int height) override;
    void SetBandHeightById(int id, int height) override;
    bool SetBandFlags(CWnd* window, DWORD mask, DWORD flags) override;
    bool SetBandFlagsById(int id, DWORD mask, DWORD flags) override;
    DWORD GetBandFlags(CWnd* window) override;
    int GetMinBandHeight(CWnd* window) override;
    int GetMinBandHeightById(int id) override;
    bool IsBandExpandedAt(int index) override;
    bool SetSideImage(UINT imageId) override;
    int GetRequiredWidth(bool withMinimum) override;
    int GetRequiredHeight() override;
    bool IsBandVisible(CWnd* window) override;
    bool IsBandVisibleById(int id) override;
    bool SetBandGroup(int id, int groupKey) override;
    bool SetExclusiveGroup(int groupKey, bool keep) override;
    bool ReservedB(int, int, int) override { return false; }
    int ReservedC() override { return 0; }
    void ReservedD() override {}
    void ReservedE(int) override {}
    void ReservedF() override {}

    virtual int GetTopMargin() { return 0; }
    virtual int GetBottomMargin() { return 0; }
    virtual void RecalcLayout();
    virtual void RepositionBands();
    virtual void OnBeforeSizeLayout() {}
    virtual int GetScrollBarWidth() { return 13; }
    virtual bool IsScrollBarShown() { return m_scrollBarShown != 0; }
    virtual CAFDlgExpandButton* CreateCaptionButton(int index, int id, DWORD flags, int width, bool expanded,
                                                    int captionId, Gdiplus::Font* font);
    virtual void EnsureCaptionButton(int index, DialogBand& band);
    virtual CAFDlgExpandButton* NewCaptionButton(Gdiplus::Font* font);
    virtual DWORD GetCaptionButtonStyle() { return 0x4000000B; }
    virtual void ConfigureCaptionButton(CAFDlgExpandButton* button, int index, int id, DWORD flags, int captionId);
    virtual int AcquireTabControl();
    virtual void SetBandExpanded(int index, bool expand, bool updateCaption);
    virtual void AddTabItem(int tabControlIndex, int position, const CString& text, int bandIndex);
    virtual int GetDialogType();

    // Paints the background under a screen rectangle into a graphics whose origin is the
    // rectangle's top-left corner.
    void DrawBackground(Gdiplus::Graphics* graphics, const RECT& screenRect);
    // Whether the background is one colour, and which.
    bool GetUniformColour(Gdiplus::ARGB& colour);
    // The height of the content for a dialog that holds the container.
    int ContentHeight();

    // Read access for derived containers, owners and tests.
    const std::vector<DialogBand>& Bands() const { return m_bands; }
    int GetScrollPosition() const { return m_scrollPos; }
    int GetContentHeight() const { return m_contentHeight; }
    int GetCaptionHeight() const { return m_captionHeight; }
    void SetCaptionHeight(int height) { m_captionHeight = height; }
    int GetLeftMargin() const { return m_sideImageWidth; }
    CScrollBar& ScrollBarControl() { return m_scrollBar; }
    bool IsExclusiveExpansion() const { return m_exclusive != 0; }
    bool IsTabbed() const { return m_tabbed != 0; }
    void SetNotifyTarget(CWnd* target) { m_notifyTarget = target; }
    CWnd* GetNotifyTarget() const;
    // The shared caption images (null slots for missing ones).
    Gdiplus::Bitmap* const* Images() const;

    // Band sizing by mouse, for the tracker.
    void SizeBandTo(int index, int y, int grabOffset);

    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void PostNcDestroy() override;

    // Band model (CAFDialogContainer.cpp).
    bool hasVisibleCaption(const DialogBand& band) const;
    bool hasContent(const DialogBand& band) const;
    bool shownInMode(const DialogBand& band) const;
    void updateCaptionButtons(bool rebuildTabs);
    bool rebuildTabs(int index, bool showActive, int activeIndex, bool forceNotify);
    void createPendingWindow(DialogBand& band);
    void moveIntoTabSet(int bandIndex, int groupIndex);
    void selectSubBand(int subId, int index);
    void afterExpansion(int index);
    void expandAll();
    void toggleExclusive(int index);
    // A band by window or id, top-level or sub-band: the top-level index and, for a sub-band,
    // its index in the group (-1 for a top-level band).
    bool findByWindow(CWnd* window, int& index, int& sub) const;
    bool findById(int id, int& index, int& sub) const;
    DialogBand* bandAt(int index, int sub);
    bool expandFound(int index, int sub, bool expand);
    bool showFound(int index, int sub, bool show);
    void setHeightAt(int index, int height, bool onlyWhenChanged);
    bool setFlagsAt(int index, int sub, DWORD mask, DWORD flags);
    void copyActiveFields(DialogBand& group, const DialogBand& from);
    void clearActiveFields(DialogBand& group);
    void destroyBandObjects(DialogBand& band, bool deleteWindow);
    // Destroys and deletes a caption (null afterwards); a drop mark on it is forgotten.
    void discardCaption(CAFDlgExpandButton*& caption);
    // A group left with one sub-band becomes a plain band under a caption of its own; the
    // group's caption is retired instead of deleted while its own mouse handler runs.
    void ungroupLastSubBand(int index, bool captionBusy);
    void postToNotify(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT sendToNotify(UINT message, WPARAM wParam, LPARAM lParam);

    // Layout and sizing (BandLayout.cpp).
    int borderHitTest(int y);
    bool borderCounts(int y, int& band);
    void cancelSizing();

    // Tabbed mode and band drags (TabbedContainer.cpp).
    void tabbedLayout();
    void stackGroups();
    void dragBandOut(const AFBandDragInfo& info);
    void deleteTabControls();
    void retireCaption(CAFDlgExpandButton* caption);
    // A caption that goes takes any drop mark it shows with it.
    void forgetDropMark(CAFDlgExpandButton* caption);
    void deleteRetiredCaptions();

    // Messages (ContainerMessages.cpp, BandLayout.cpp).
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    afx_msg void OnCaptureChanged(CWnd* pWnd);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnPaint();
    afx_msg void OnDestroy();
    afx_msg LRESULT OnCaptionExpand(WPARAM, LPARAM);
    afx_msg LRESULT OnCaptionSelectTab(WPARAM, LPARAM);
    afx_msg LRESULT OnCaptionSendProps(WPARAM, LPARAM);
    afx_msg LRESULT OnCaptionRecvProps(WPARAM, LPARAM);
    afx_msg LRESULT OnCaptionDragBand(WPARAM, LPARAM);
    afx_msg LRESULT OnCaptionStoreContents(WPARAM, LPARAM);
    afx_msg LRESULT OnCaptionLoadContents(WPARAM, LPARAM);
    afx_msg LRESULT OnCaptionContents3(WPARAM, LPARAM);
    afx_msg LRESULT OnCaptionMenuQuery(WPARAM, LPARAM);
    afx_msg LRESULT OnCaptionToggleExclusive(WPARAM, LPARAM);
    afx_msg LRESULT OnCaptionMenu199(WPARAM, LPARAM);
    afx_msg LRESULT OnCaptionExpandAll(WPARAM, LPARAM);
    afx_msg LRESULT OnOkToClose(WPARAM, LPARAM);
    afx_msg LRESULT OnParentIsDlgCont(WPARAM, LPARAM);
    afx_msg LRESULT OnDialogSpecialKey(WPARAM, LPARAM);
    afx_msg LRESULT OnIsDialogContainer(WPARAM, LPARAM);
    afx_msg LRESULT OnCastToDialogContainer(WPARAM, LPARAM);
    afx_msg LRESULT OnDrawChildBackground(WPARAM, LPARAM);
    afx_msg LRESULT OnGetDialogType(WPARAM, LPARAM);
    afx_msg LRESULT OnDropTarget(WPARAM, LPARAM);
    afx_msg LRESULT OnDropMark(WPARAM, LPARAM);
    afx_msg LRESULT OnDropUnmark(WPARAM, LPARAM);
    afx_msg LRESULT OnRetiredCaptions(WPARAM, LPARAM);
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    DECLARE_MESSAGE_MAP()

    friend class CMouseScrollTrackerSizeBand;

    std::vector<DialogBand> m_bands;
    CMouseScrollTracker* m_tracker = nullptr;
    AFContainerImageSet* m_imageSet = nullptr;
    Gdiplus::Bitmap* m_tileImage = nullptr;
    std::vector<int> m_exclusiveKeys;
    CString m_title;
    DWORD m_modeMask = 0;
    CScrollBar m_scrollBar;
    Gdiplus::Font* m_titleFont = nullptr;
    Gdiplus::Font* m_captionFontB = nullptr;
    Gdiplus::Font* m_ownTitleFont = nullptr;
    Gdiplus::Font* m_ownCaptionFont = nullptr;
    Gdiplus::Bitmap* m_sideImage = nullptr;
    int m_sideImageWidth = 0;
    int m_sideImageHeight = 0;
    std::vector<CTabCtrlEx*> m_tabControls;
    std::vector<CTabCtrlEx*> m_spareTabControls;
    std::vector<CAFDlgExpandButton*> m_retiredCaptions;
    CFont* m_tabFont = nullptr;
    int m_tabWidth = 0;
    int m_tabHeight = 0;
    std::vector<AFGroupPlacement> m_groups;
    HCURSOR m_cursor = nullptr;
    IAFBandDropHandler* m_dropHandler = nullptr;
    int m_captionArgX = 3;
    int m_captionArgY = 3;
    int m_minWidth = 0;
    int m_captionHeight = 0;
    Gdiplus::Bitmap* m_background = nullptr;
    int m_uniformState = 0;
    Gdiplus::ARGB m_uniformColour = 0;
    CAFDlgExpandButton* m_dropMarker = nullptr;
    // The band caption that shows the dragged band's name as a tab (drop modes 2 and 3).
    CAFDlgExpandButton* m_markedCaption = nullptr;
    int m_dropMode = 0;
    int m_dropTarget = -1;
    int m_contentHeight = 0;
    int m_scrollPos = 0;
    int m_layoutLock = 0;
    BYTE m_layoutPending = 0;
    CWnd* m_notifyTarget = nullptr;
    int m_dropAcceptMode = 1;
    BYTE m_scrollBarShown = 0;
    BYTE m_exclusive = 0;
    BYTE m_tabbed = 0;
};

// The band id of a window inside a container (or answered by one of its ancestors); 0 if none.
int QueryBandId(CWnd* window);
// The container that holds the window as one of its bands (or tabs) now: the nearest container
// among its ancestors, when that container knows the window; null otherwise.
IAFDialogContainer* AFBandContainerOf(CWnd* window);
