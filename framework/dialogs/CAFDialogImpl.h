// CAFDialogImpl: the framework dialog the system's dialogs derive from.
//
// Owners register framework controls (combo boxes, edits, check boxes...) with the dialog, each
// bound to a variable. On the first data exchange the dialog attaches them to its items; from
// then on values move between controls and variables through registered messages sent to the
// controls ("AFWmUpdateData", bit 0 of wParam store, bit 1 silent, lParam the dialog's scope),
// the controls' texts are stored in and restored from the settings file ("AFWmSaveOrLoad"), and a
// control reports a change with "AFWmUpdateDisplay" (wParam the control object), after which the
// dialog stores that control's value silently and calls OnControlChanged.
//
// The dialog paints its own background (a tile image, an edge strip and an overlay image, or the
// background of the dialog or container it sits in) and paints it for its children on
// "AF_WM_DRAW_CHILD_BACKGROUND" (wParam a GDI+ graphics, lParam the child's rectangle in screen
// coordinates). The asking child has shifted the graphics' world transform so that the dialog's
// client coordinates land on the child (ScopedWindowTransform): the dialog draws the part of its
// background under the rectangle at the rectangle's place in its client area.
//
// Tab, Enter and Escape are offered to the focused control ("AF_WM_NO_DIALOGSPECIALKEY") and, in
// a dialog that does not run its own modal loop, to the parents ("AF_WM_DIALOGSPECIALKEY"; a
// parent that takes the key answers 12).
#pragma once

#include "framework/dialogs/CAFDialogBase.h"
#include "gdiplus/Color.h"

#include <vector>

struct IABScope;
class CAFStatic;
class CAFCheckBox;
class CAFStringEdit;
class CAFLongEdit;
class CAFUFloatEdit;
class CAFFocusbarGrip;
namespace Gdiplus {
class Bitmap;
class Graphics;
}

// What OnInitDialog does to a control before the dialog shows.
enum AFControlActionKind { AF_ACTION_DISABLE = 0, AF_ACTION_HIDE = 1, AF_ACTION_REMOVE = 2 };

struct AFControlAction {
    int controlId;
    int action;
};

// Bit of AFControlEntry::flags: the control's state is left out of the stored contents.
constexpr int AF_CONTROL_NO_CONTENTS = 0x1;

struct AFControlEntry {
    CWnd* control;
    int controlId;
    int flags;
    // The window the dialog attached the control to (null until then). Exchanges go to this
    // handle, so a control that deleted itself with its window is never touched again.
    HWND window = nullptr;
};

// The record of the mouse messages a dialog forwards to its parent ("AFWmParentIsDlgCont").
struct AFParentMouseRecord {
    int x;
    int y;
    DWORD keyFlags;
};

// The answer a parent gives to "AF_WM_DIALOGSPECIALKEY" when it takes the key, and the answer of
// a control to "AF_WM_NO_DIALOGSPECIALKEY" that decided about the key.
constexpr LRESULT AF_SPECIALKEY_DECIDED = 12;

class CAFDialogImpl : public CAFDialogBase {
    DECLARE_DYNAMIC(CAFDialogImpl)
public:
    // scope: null means the application's formula scope. backgroundImageId: 0 none, 1 the
    // default tile image 3248, else that image. stripImageId: 0 and 1 none, else that image.
    // overlayImageId: 0 none, 1 the default overlay 3249, else that image.
    CAFDialogImpl(UINT templateId, CWnd* parent = nullptr, IABScope* scope = nullptr, UINT backgroundImageId = 1,
                  UINT stripImageId = 0, UINT overlayImageId = 0);
    ~CAFDialogImpl() override;

    // Control registration; each answers the control (null when given null). Registration order
    // is exchange order.
    CWnd* AddControl(CWnd* control, int controlId);
    // A check box bound to a byte field (mask 1), with the ids enabled (or shown) in each state.
    CAFCheckBox* AddCheckBox(void* field, int controlId, const int* idsWhenUnchecked, const int* idsWhenChecked,
                             bool showHideMode);
    CAFStringEdit* AddStringEdit(CString* string, int controlId, int textLimit = 0);
    CAFLongEdit* AddLongEdit(int* value, int controlId, int textLimit = 0);
    // A float holding a length or angle in the unit's base (decimals 0: the unit's own).
    CAFUFloatEdit* AddUnitFloatEdit(int unit, float* value, int controlId, int decimals = 0);

    // Destroys the control's window now (and forgets the registered control of that id).
    void RemoveControlNow(int controlId);
    LRESULT SendUpdateData(int controlId, WPARAM wParam, LPARAM lParam);
    // Overlay 0 none, 1 the default overlay image 3249, else that image id.
    void SetOverlayImage(UINT kind);
    // The client height plus the content height of child dialog containers.
    int ContentHeight();

    // Exchanges data with every registered control; non-zero when every control succeeded. A
    // non-silent store stops at the first visible control that fails.
    virtual BOOL UpdateData(BOOL save, BOOL silent);
    // The platform's form: DoDataExchange, which runs the exchange above (not silently).
    using CAFDialogBase::UpdateData;
    // Paints the background under a screen rectangle (see the class comment).
    virtual void PaintBackground(Gdiplus::Graphics* graphics, const RECT& screenRect);
    // The scope with a reference added for the caller (null when there is none).
    virtual IABScope* GetScope();
    virtual bool IsNoAmbientMaterial();
    virtual void QueueControlAction(int controlId, int action);
    virtual void DisableControlOnInit(int controlId);
    virtual void HideControlOnInit(int controlId);
    virtual void RemoveControlOnInit(int controlId);
    virtual void OnBeforeAttachControls();
    // Asks every registered control, visible or not, to store its value (not silently); false at
    // the first failure.
    virtual bool Validate();
    virtual bool SaveContents();
    virtual bool LoadContents();
    virtual bool OnContentsCommand();
    virtual void GetContentsSection(CString& section);
    virtual LRESULT OnEditFocusChanged(WPARAM control, LPARAM gotFocus);
    virtual LRESULT OnCheckBoxStatusChanged(WPARAM control, LPARAM state);
    virtual LRESULT OnComboBoxFocusChanged(WPARAM control, LPARAM gotFocus);
    virtual LRESULT OnComboBoxChanged(WPARAM control, LPARAM flag);
    virtual LRESULT OnRadioStatusChanged(WPARAM control, LPARAM state);
    virtual LRESULT OnControlCmdUI(WPARAM control, LPARAM flag);
    // Offers a special key to the parent; its answer (0 while the dialog runs its own modal loop
    // or without a parent).
    virtual LRESULT SendSpecialKey(WPARAM key, LPARAM lParam);
    // After a control reported a change (control null after LoadContents).
    virtual void OnControlChanged(CWnd* control, LPARAM lParam);
    // Stores one control's value silently.
    virtual LRESULT StoreControlValue(CWnd* control, LPARAM ignored);
    // True when the close command has no button.
    virtual bool IgnoreCloseCommand(UINT commandId, CWnd* button);
    virtual LRESULT OnPrintClient(HDC dc, LPARAM flags);
    virtual void RelayoutChild(CWnd* child);
    // A command-state query of a host; true when the id was one of the dialog's.
    virtual bool QueryCommandState(UINT commandId, BYTE& enabled, BYTE& handled);
    // Posts "QXV::WM_UPDATE_WIZARD" to the parent and the parent's parent.
    virtual void NotifyWizard(BOOL flag);
    virtual UINT GetTemplateId();
    virtual DWORD GetDialogFlags();
    virtual bool IsResizable();
    virtual HICON GetIcon();
    // Whether a Tab, Enter or Escape key message is consumed.
    virtual bool HandleSpecialKey(MSG* message);

    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnInitDialog() override;

    void SetNoBackground(bool on) { m_noBackground = on ? 1 : 0; }
    void SetFitToChildren(bool on, int margin = 11)
    {
        m_fitToChildren = on ? 1 : 0;
        m_fitMargin = margin;
    }
    bool AreControlsAttached() const { return m_controlsAttached != 0; }
    const std::vector<AFControlEntry>& GetControlEntries() const { return m_controls; }
    // The background's single colour, when it has one.
    bool GetUniformColour(Gdiplus::ARGB& colour);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    void OnCancel() override;

    afx_msg LRESULT OnUpdateDisplay(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnDlgOkToClose(WPARAM, LPARAM);
    afx_msg LRESULT OnIsDialogImpl(WPARAM, LPARAM);
    afx_msg LRESULT OnDrawChildBackground(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnBandIsStandard(WPARAM wParam, LPARAM);
    afx_msg LRESULT OnScreenPosChanged(WPARAM, LPARAM);
    afx_msg LRESULT OnNoAmbientMaterial(WPARAM, LPARAM);
    afx_msg LRESULT OnDialogSpecialKey(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPrintClientMessage(WPARAM wParam, LPARAM lParam);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnPaint();
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg BOOL OnHelpInfo(HELPINFO* info);
    afx_msg void OnHelpCommand();
    afx_msg void OnLoadContentsCommand();
    afx_msg void OnSaveContentsCommand();
    afx_msg void OnContentsCommandMsg();
    afx_msg LRESULT OnFocusChangedMessage(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnCheckBoxMessage(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnComboFocusMessage(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnComboChangedMessage(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnRadioMessage(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnCmdUIMessage(WPARAM wParam, LPARAM lParam);

    std::vector<AFControlAction> m_queuedActions;
    std::vector<AFControlEntry> m_controls;
    IABScope* m_scope = nullptr;
    BYTE m_controlsAttached = 0;
    UINT m_templateId;
    Gdiplus::Bitmap* m_stripImage = nullptr;
    Gdiplus::Bitmap* m_overlayImage = nullptr;
    Gdiplus::Bitmap* m_backgroundImage = nullptr;
    Gdiplus::Bitmap* m_composite = nullptr;
    int m_uniformState = 0;
    Gdiplus::ARGB m_uniformColour = 0;
    BYTE m_noBackground = 0;
    SIZE m_lastSize{0, 0};
    CAFFocusbarGrip* m_grip = nullptr;
    BYTE m_fitToChildren = 0;
    int m_fitMargin = 11;
    std::vector<CAFStatic*> m_ownedStatics;
    UINT m_overlayImageId = 0;

    DECLARE_MESSAGE_MAP()

private:
    void attachControls();
    void makeStaticsTransparent();
    bool isRegisteredWindow(HWND hwnd) const;
    HWND entryWindow(const AFControlEntry& entry) const;
    void discardComposite();
    void buildComposite(int width, int height);
    void forwardMouse(UINT message, UINT flags, CPoint point);
    void applyQueuedActions();
    void fitToChildren();
};

// The framework dialog behind a window ("AF_WM_ISDIALOGIMPL"), or null.
CAFDialogImpl* QueryDialogImpl(CWnd* window);
// Whether a window is a dialog container ("wmAFDC_IsDialogContainer").
bool IsDialogContainerWindow(HWND window);
