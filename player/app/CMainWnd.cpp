/*
 * Stacks a toolbar above a 3D view inside a dialog and keeps both fitted to the client area as the
 * window is sized. The first time the window is shown, it loads the stored file name or, without
 * one, posts the File Open command, so loading starts only once toolbar and view have been
 * created. Commands in the player range go straight to the view, whose current scene also decides
 * which toolbar buttons appear. The toolbar and the floor box are optional, so their pointers are
 * tested before use and cleared when the window is destroyed.
 */
#include "player/app/CMainWnd.h"

#include "framework/core/FrameworkUtilities.h"
#include "mfc/Afx.h"
#include "win32/kernel/LastError.h"
#include "framework/dialogs/CAFFileDialog.h"
#include "framework/toolbars/CAFToolbarWithCMDTarget.h"
#include "player/app/CFloorCB.h"
#include "player/app/StartMessages.h"
#include "player/viewer/ViewerScene.h"
#include "resources/resource.h"

IMPLEMENT_DYNAMIC(CMainWnd, CDialog)

BEGIN_MESSAGE_MAP(CMainWnd, CDialog)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_WINDOWPOSCHANGED()
    ON_WM_SIZE()
    ON_WM_SIZING()
    ON_MESSAGE(WM_IDLEUPDATECMDUI, &CMainWnd::OnIdleUpdateCmdUI)
    ON_MESSAGE(WM_KICKIDLE, &CMainWnd::OnKickIdle)
    ON_COMMAND(ID_PLAYER_FILE_OPEN, &CMainWnd::OnFileOpen)
    ON_COMMAND(ID_VIEWPOINTS, &CMainWnd::OnViewpoints)
    ON_UPDATE_COMMAND_UI(ID_VIEWPOINTS, &CMainWnd::OnUpdateViewpoints)
    ON_COMMAND_RANGE(ID_PLAYER_FIRST, ID_PLAYER_LAST, &CMainWnd::OnPlayerCommand)
    ON_UPDATE_COMMAND_UI_RANGE(ID_PLAYER_FIRST, ID_PLAYER_LAST, &CMainWnd::OnUpdatePlayerCommand)
END_MESSAGE_MAP()

namespace {

// Control style of the toolbar and its bar style: aligned at the top, fixed size.
constexpr DWORD kToolbarStyle = WS_CHILD | WS_VISIBLE;
constexpr DWORD kToolbarBarStyle = 0x2002;
constexpr DWORD kFloorBoxStyle = WS_CHILD | CBS_DROPDOWNLIST;

}  // namespace

// The control gets this pointer while the window is still being constructed. Since m_control is
// declared first, the toolbar pointer, file name and other members are not yet initialised, so the
// control's constructor must not use them.
CMainWnd::CMainWnd(CWnd* parent) : CDialog(IDD_MAINWND, parent), m_control(this) {}

CMainWnd::~CMainWnd() = default;

// The order matters: the toolbar takes its height off the client rectangle first, then the view is
// created in what is left. Returning -1 makes the creation of the whole window fail.
int CMainWnd::OnCreate(LPCREATESTRUCT create)
{
    if (CDialog::OnCreate(create) == -1)
        return -1;
    CRect client;
    GetClientRect(&client);

    // The bar deletes itself with its window, and at once where its window cannot be made. A bar
    // that memory ran short for fails the main window (the player says so); one that cannot be
    // loaded otherwise leaves the window without it.
    auto* toolbar = new CAFToolBarEx;
    if (!toolbar->CreateEx(this, kToolbarStyle, kToolbarBarStyle, client, IDR_MAINTOOLBAR)) {
        // Read directly after the failed creation, because later Win32 calls may overwrite the
        // thread's error code.
        if (::GetLastError() == ERROR_NOT_ENOUGH_MEMORY)
            return -1;
    } else if (toolbar->LoadToolBar(IDR_MAINTOOLBAR, 0)) {
        // The member is set only once the buttons are loaded, so a non-null m_toolbar means a
        // usable bar.
        m_toolbar = toolbar;
    } else {
        toolbar->DestroyWindow();
    }
    if (m_toolbar) {
        m_toolbar->SetCommandTarget(this);
        m_toolbar->SetOrientation(AFTB_HORIZONTAL);
        m_toolbar->RecalcLayout();
        const CSize size = m_toolbar->CalcFixedLayout(FALSE, TRUE);
        // Kept because LayOut reuses this height on each resize and does not measure the bar
        // again.
        m_toolbarHeight = size.cy;
        m_toolbar->MoveWindow(client.left, client.top, client.Width(), m_toolbarHeight, TRUE);
        // With a client area of 800 by 600 and a bar 40 high, the view is created from y = 40 to y
        // = 600.
        client.top += m_toolbarHeight;
        if (!CreateFloorBox())
            return -1;
    }

    // Without its view the window shows nothing and loads nothing: it is not made.
    if (!m_control.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, client, this, 0))
        return -1;
    m_control.GoToStartPosition();
    // The bar has just been loaded, so its items are only shown or hidden, without a rebuild.
    UpdateToolbarButtons(false);

    if (HICON icon = AfxGetApp() ? AfxGetApp()->LoadIcon(IDR_MAINFRAME) : nullptr) {
        SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
        SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    }
    return 0;
}

// Both pointers are cleared before the base call, so a handler that runs later during teardown
// finds null and not a deleted object.
void CMainWnd::OnDestroy()
{
    // The toolbar and the floor box delete themselves with their windows, which go next.
    m_floorBox = nullptr;
    m_toolbar = nullptr;
    CDialog::OnDestroy();
}

// A toolbar without the slot counts as success: OnCreate gives up the window only on false, which
// is kept for a box whose window could not be made.
bool CMainWnd::CreateFloorBox()
{
    RECT slot;
    if (!m_toolbar || !m_toolbar->GetControlRect(IDC_FLOORBOX, slot))
        return true;
    // A box whose window cannot be made has deleted itself, as it does with its window.
    auto* box = new CFloorCB(&m_control);
    if (!box->Create(kFloorBoxStyle, slot, m_toolbar, IDC_FLOORBOX))
        return false;
    m_floorBox = box;
    // The font is a member because a window does not copy the font it is given; the handle must
    // stay valid as long as the box uses it.
    if (!m_font.m_hObject) {
        LOGFONTA font;
        GetDefaultUiLogFont(font);
        m_font.CreateFontIndirect(&font);
    }
    m_floorBox->SetFont(&m_font, TRUE);
    return true;
}

// Places the children from the current client size. The handle checks let it run while a child
// window does not exist.
void CMainWnd::LayOut()
{
    CRect client;
    GetClientRect(&client);
    if (m_toolbar && m_toolbar->m_hWnd) {
        m_toolbar->MoveWindow(client.left, client.top, client.Width(), m_toolbarHeight, TRUE);
        client.top += m_toolbarHeight;
    }
    // The height is clamped because the window can be lower than the bar: a client height of 30
    // with a bar of 40 would give -10, and the view gets 0.
    if (m_control.m_hWnd)
        m_control.SetWindowPos(nullptr, client.left, client.top, client.Width(), std::max(0, client.Height()),
                               SWP_NOZORDER);
}

void CMainWnd::OnSize(UINT type, int cx, int cy)
{
    CDialog::OnSize(type, cx, cy);
    LayOut();
}

void CMainWnd::OnSizing(UINT side, LPRECT rect)
{
    CDialog::OnSizing(side, rect);
    LayOut();
}

// Handles only the first change that carries SWP_SHOWWINDOW; later moves, resizes and repeated
// showing return early.
void CMainWnd::OnWindowPosChanged(WINDOWPOS* position)
{
    CDialog::OnWindowPosChanged(position);
    if (m_firstShown || !position || !(position->flags & SWP_SHOWWINDOW))
        return;
    // Set before anything else happens, because a message box below dispatches messages and could
    // bring this handler in again, which would start a second load.
    m_firstShown = 1;
    // Paints bar and view now, so the window is not blank while a file loads.
    if (m_toolbar && m_toolbar->m_hWnd)
        m_toolbar->UpdateWindow();
    if (m_control.m_hWnd)
        m_control.UpdateWindow();
    if (FAILED(m_control.GetEngineStartResult())) {
        // A view that cannot draw shows nothing the user could work with: said, and closed.
        AfxMessageBox(EngineStartMessage(m_control.GetEngineStartResult()), MB_ICONERROR | MB_OK);
        // Ends the modal loop with IDABORT as its result; the return after it keeps a file from
        // being loaded into a view that cannot draw.
        EndDialog(IDABORT);
        return;
    }
    // The open command is posted, not called, so the file dialog comes up after this message has
    // been handled.
    if (!m_fileName.IsEmpty())
        m_control.LoadProject(m_fileName);
    else
        PostMessage(WM_COMMAND, ID_PLAYER_FILE_OPEN, 0);
}

LRESULT CMainWnd::OnIdleUpdateCmdUI(WPARAM wParam, LPARAM lParam)
{
    if (m_toolbar && m_toolbar->m_hWnd)
        return m_toolbar->SendMessage(WM_IDLEUPDATECMDUI, wParam, lParam);
    return Default();
}

// A modal dialog's loop sends WM_KICKIDLE when its queue is empty. The application's own idle
// processing does not serve the bar during that loop, so the button states are refreshed here.
LRESULT CMainWnd::OnKickIdle(WPARAM, LPARAM)
{
    UpdateCommandStates();
    return Default();
}

void CMainWnd::UpdateCommandStates()
{
    if (m_toolbar && m_toolbar->m_hWnd)
        m_toolbar->OnIdleUpdateCmdUI(TRUE, 0);
}

// The stored name changes only on OK and is passed to the dialog the next time. Cancel leaves name
// and scene alone and returns the keyboard focus to the view.
void CMainWnd::OnFileOpen()
{
    CAFFileDialog dialog(TRUE, ".qrb", m_fileName, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                         "QRB-Objekte|*.qrb||", this);
    dialog.GetOFN().lpstrTitle = "QRB-Objekt laden";
    if (dialog.DoModal() == IDOK) {
        // Repaints what the dialog covered before the load begins.
        if (m_control.m_hWnd)
            m_control.UpdateWindow();
        m_fileName = dialog.GetPathName();
        m_control.LoadProject(m_fileName);
    } else if (m_control.m_hWnd) {
        m_control.SetFocus();
    }
}

HMENU CMainWnd::BuildViewpointMenu()
{
    ViewerScene* scene = m_control.GetCurrentScene();
    if (!scene || !scene->viewpoints || scene->viewpoints->empty())
        return nullptr;
    HMENU menu = ::CreatePopupMenu();
    ::AppendMenuA(menu, MF_STRING, ID_START_POSITION, MenuTextOf(ID_START_POSITION));
    ::AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    // Only as many viewpoints as the command ids can address.
    const size_t count = std::min<size_t>(scene->viewpoints->size(), ID_VIEWPOINT_LAST - ID_VIEWPOINT_FIRST + 1);
    // Entry i gets the id ID_VIEWPOINT_FIRST + i, so the index can be recovered by subtraction:
    // the third viewpoint has ID_VIEWPOINT_FIRST + 2.
    for (size_t i = 0; i < count; ++i)
        ::AppendMenuA(menu, MF_STRING, ID_VIEWPOINT_FIRST + i, (*scene->viewpoints)[i].name.c_str());
    return menu;
}

// Opens the menu at the top right corner of its button. TrackPopupMenu is called without a flag to
// return the choice, so the selection reaches this window as a WM_COMMAND message.
void CMainWnd::OnViewpoints()
{
    if (!m_toolbar)
        return;
    const int index = m_toolbar->CommandToIndex(ID_VIEWPOINTS);
    if (index < 0)
        return;
    HMENU menu = BuildViewpointMenu();
    if (!menu)
        return;
    CRect item = m_toolbar->GetItemRect(index);
    POINT corner = {item.right, item.top};
    // The item rectangle is relative to the toolbar, while TrackPopupMenu expects screen
    // coordinates.
    m_toolbar->ClientToScreen(&corner);
    ::TrackPopupMenu(menu, 0, corner.x, corner.y, 0, m_hWnd, nullptr);
    ::DestroyMenu(menu);
}

void CMainWnd::OnUpdateViewpoints(CCmdUI* cmdUI)
{
    ViewerScene* scene = m_control.GetCurrentScene();
    cmdUI->Enable(m_toolbar && scene && scene->viewpoints && !scene->viewpoints->empty());
}

// The message map is searched in order, so the single entries listed before the range win for an
// id that lies inside it.
void CMainWnd::OnPlayerCommand(UINT id)
{
    m_control.ExecuteCommand(id);
}

void CMainWnd::OnUpdatePlayerCommand(CCmdUI* cmdUI)
{
    m_control.UpdateCommand(cmdUI);
}

// Without a scene or one of its tables the counts are zero, so the matching buttons are hidden and
// not left over from an earlier scene.
void CMainWnd::UpdateToolbarButtons(bool reload)
{
    if (!m_toolbar)
        return;
    if (reload)
        m_toolbar->Reload(0);
    ViewerScene* scene = m_control.GetCurrentScene();
    const size_t floors = scene && scene->floorTables ? scene->floorTables->floors.size() : 0;
    const size_t viewpoints = scene && scene->viewpoints ? scene->viewpoints->size() : 0;
    const R3EEnvironment* environment = scene ? scene->environment.get() : nullptr;
    bool roofs = false;
    if (scene && scene->floorTables)
        for (const FloorObjectEntry& entry : scene->floorTables->objectFloors)
            roofs = roofs || entry.kind == R3E_FLOOR_KIND_ROOF;

    // Choosing between floors makes sense only from two upwards, so the box and its buttons appear
    // or vanish together.
    for (UINT id : {ID_FLOOR_NEXT, ID_FLOOR_PREVIOUS, ID_FLOOR_SINGLE, ID_FLOOR_ALL, ID_FLOOR_SET, IDC_FLOORBOX})
        m_toolbar->ShowItem(id, floors >= 2);
    // With no viewpoints the start button shows; with one, the drop-down replaces it, since its
    // menu has its own start entry; with two or more the slideshow joins it.
    m_toolbar->ShowItem(ID_VIEWPOINTS, viewpoints >= 1);
    m_toolbar->ShowItem(ID_START_POSITION, viewpoints == 0);
    m_toolbar->ShowItem(ID_SLIDESHOW, viewpoints > 1);
    m_toolbar->ShowItem(ID_STANDARD_LIGHT, scene && !scene->lights.empty());
    m_toolbar->ShowItem(ID_SHADOWS, scene && scene->lightSettings);
    // Both conditions must hold: the bit in modeWord and a reflection mode other than zero.
    m_toolbar->ShowItem(ID_REFLECTIONS,
                        environment && (environment->modeWord & 0x20000) && environment->reflectionMode != 0);
    m_toolbar->ShowItem(ID_ROOFS, roofs);
    m_toolbar->ShowItem(ID_BACKDROPS, environment && environment->stageWings && environment->stageWings->Size() > 0);
    // Hidden and shown items shift the others, so the layout is computed once, after the last
    // change.
    m_toolbar->RecalcLayout();
    m_toolbar->SendMessage(WM_SIZE, 0, 0);
}

void CMainWnd::RefreshAfterLoad()
{
    if (m_floorBox)
        m_floorBox->RefreshFromScene();
    UpdateToolbarButtons(true);
}

void CMainWnd::SyncFloorBox()
{
    if (m_floorBox)
        m_floorBox->Synchronise();
}

void CMainWnd::ClearFloorBox()
{
    if (m_floorBox)
        m_floorBox->Clear();
}
