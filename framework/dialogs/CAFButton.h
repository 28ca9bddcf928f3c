// CAFButton: the framework's push button. It draws over its parent's background, shows its status
// prompt in the main frame while the mouse is over it, reports enable changes to its dialog
// ("AFCmdUI") and deletes itself with its window.
#pragma once

#include "mfc/Button.h"

struct IAFControlConnector;
struct IAFControlConnectorFactory;
class CAFTBCmdTargetButton;

class CAFButton : public CButton {
    DECLARE_DYNAMIC(CAFButton)
public:
    CAFButton();
    ~CAFButton() override;

    // The command target that stands for this button (made on first request).
    virtual CAFTBCmdTargetButton* GetCommandTarget();
    // A push button has no value: always 1.
    virtual LRESULT UpdateData(WPARAM flags, LPARAM scope);
    virtual LRESULT SetConnector(IAFControlConnectorFactory* factory);
    // The button-face painter; 0, or E_FAIL.
    virtual HRESULT PaintClient(HDC dc, LPARAM flags);
    virtual void OnEnable(BOOL enable);

    // The prompt shown in the status bar (0: the control id).
    void SetPromptId(UINT id) { m_promptId = id; }
    void SetDeleteOnDestroy(bool on) { m_deleteOnDestroy = on ? 1 : 0; }
    IAFControlConnector* GetConnector() const { return m_connector; }
    bool IsHovered() const { return m_hover[0] != 0; }

protected:
    virtual IAFControlConnector* CreateConnector(IAFControlConnectorFactory* factory);
    // Deletes the object with its window when that is on.
    void PostNcDestroy() override;

    afx_msg HBRUSH CtlColor(CDC* dc, UINT ctlColor);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    afx_msg LRESULT OnPrintClientMessage(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnUpdateUIState(WPARAM wParam, LPARAM lParam);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnMouseLeave();
    afx_msg void OnKillFocus(CWnd* newWindow);
    afx_msg void OnEnableMessage(BOOL enable) { OnEnable(enable); }
    afx_msg LRESULT OnUpdateDataMessage(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnCreateConnector(WPARAM wParam, LPARAM lParam);

    HBRUSH m_windowBrush;
    UINT m_promptId = 0;
    BYTE m_hover[2] = {0, 0};
    BYTE m_leaveState = 0;
    BYTE m_deleteOnDestroy = 1;
    CAFTBCmdTargetButton* m_commandTarget = nullptr;
    IAFControlConnector* m_connector = nullptr;

    DECLARE_MESSAGE_MAP()
};
