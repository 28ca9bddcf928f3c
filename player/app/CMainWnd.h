// The player's main window: a modal dialog holding the toolbar (with the floor selection box in
// its combo slot) at the top and the player control in the rest of its client area. It loads the
// file named on the command line when it is first shown, implements File Open and the viewpoint
// drop-down, shows the toolbar buttons the loaded project offers, and hands every player command
// (500 to 1500) to the player control.
#pragma once

#include "mfc/Dialog.h"
#include "mfc/GdiObject.h"
#include "player/app/CInternetControl3D.h"

class CAFToolBarEx;
class CFloorCB;

class CMainWnd : public CDialog {
    DECLARE_DYNAMIC(CMainWnd)
public:
    explicit CMainWnd(CWnd* parent = nullptr);
    ~CMainWnd() override;

    // The file to load when the window is first shown.
    void SetFileName(LPCSTR fileName) { m_fileName = fileName; }
    const CString& GetFileName() const { return m_fileName; }

    // Shows the toolbar items the current scene offers; with reload the bar is built anew first.
    void UpdateToolbarButtons(bool reload);
    // After a load: the floor box lists the new scene, the buttons follow it.
    void RefreshAfterLoad();
    // After a floor change: the floor box shows it.
    void SyncFloorBox();
    // The toolbar's buttons show the commands' states now, not at the next idle time.
    void UpdateCommandStates();
    // Before a new scene: the floor box lists nothing.
    void ClearFloorBox();
    // The popup of the viewpoint drop-down (the caller destroys it); null without viewpoints.
    HMENU BuildViewpointMenu();

    CInternetControl3D& GetControl() { return m_control; }
    CAFToolBarEx* GetToolbar() const { return m_toolbar; }
    CFloorCB* GetFloorBox() const { return m_floorBox; }
    int GetToolbarHeight() const { return m_toolbarHeight; }

protected:
    afx_msg int OnCreate(LPCREATESTRUCT create);
    afx_msg void OnDestroy();
    afx_msg void OnWindowPosChanged(WINDOWPOS* position);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnSizing(UINT side, LPRECT rect);
    afx_msg LRESULT OnIdleUpdateCmdUI(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnKickIdle(WPARAM wParam, LPARAM lParam);
    afx_msg void OnFileOpen();
    afx_msg void OnViewpoints();
    afx_msg void OnUpdateViewpoints(CCmdUI* cmdUI);
    afx_msg void OnPlayerCommand(UINT id);
    afx_msg void OnUpdatePlayerCommand(CCmdUI* cmdUI);

    // The toolbar's floor box where the bar has its slot; false where its window cannot be made.
    bool CreateFloorBox();
    // Toolbar at the top with its stored height, the player control below it.
    void LayOut();

    CInternetControl3D m_control;
    CAFToolBarEx* m_toolbar = nullptr;
    CFloorCB* m_floorBox = nullptr;
    CString m_fileName;
    BYTE m_firstShown = 0;
    int m_toolbarHeight = 0;
    CFont m_font;

    DECLARE_MESSAGE_MAP()
};
