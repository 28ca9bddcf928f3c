/*
 * Runs the player's 3D view on top of tolm3DViewerImpl, turning keys, commands and right clicks
 * into changes of the current scene. Accelerators come back as commands through the message map
 * and end in ExecuteCommand, while UpdateCommand and BuildContextMenu read the same scene flags to
 * show their state. Floor, roof and backdrop changes go to m_floorFilter, and CustomizeFrame
 * carries the scene's settings into the render parameters. m_currentScene can be null, so code
 * that reads the scene tests it first.
 */
#include "player/app/CInternetControl3D.h"

#include "framework/core/CAFWinApp.h"
#include "framework/core/FrameworkUtilities.h"
#include "framework/dialogs/CAFProgressDialog.h"
#include "mfc/Afx.h"
#include "player/app/CMainWnd.h"
#include "player/app/CdlgAbout.h"
#include "player/app/CdlgEditHClipPlane.h"
#include "player/viewer/Slideshow.h"
#include "player/viewer/ViewerClock.h"
#include "player/viewer/ViewerScene.h"
#include "player/viewer/ViewpointFlight.h"
#include "resources/resource.h"
#include "win32/kernel/LastError.h"
#include "win32/user/Accelerators.h"

namespace {

// The low 12 bits of the render flags are a mode; 256 draws without reflections.
constexpr uint32_t kRenderModeMask = 0xFFF;
constexpr uint32_t kRenderModeNoReflections = 256;
// Lies above the 12 mode bits, so setting it leaves the mode itself unchanged.
constexpr uint32_t kReflectionBit = 0x20000;
// A project's environment whose mode word is this gives the frame its clear colour.
constexpr uint32_t kEnvironmentOwnColours = 0x102;

}  // namespace

BEGIN_MESSAGE_MAP(CInternetControl3D, tolm3DViewerImpl)
    ON_COMMAND_RANGE(ID_PLAYER_FIRST, ID_PLAYER_LAST, &CInternetControl3D::OnPlayerCommand)
    ON_UPDATE_COMMAND_UI_RANGE(ID_PLAYER_FIRST, ID_PLAYER_LAST, &CInternetControl3D::OnUpdatePlayerCommand)
    ON_WM_CREATE()
    ON_WM_CHAR()
    ON_COMMAND(ID_KEY_ROTATE, &CInternetControl3D::OnRotateMode)
    ON_COMMAND(ID_KEY_PAN, &CInternetControl3D::OnPanMode)
    ON_COMMAND(ID_KEY_WALK, &CInternetControl3D::OnWalkMode)
END_MESSAGE_MAP()

CString MenuTextOf(UINT id)
{
    CString text;
    text.LoadString(id);
    // The resource string may hold two parts, and the menu text is the one after the first
    // newline: "Shows the version\nAbout" gives "About". Without a newline the whole string is
    // used.
    const int newline = text.Find('\n');
    return newline >= 0 ? text.Mid(newline + 1) : text;
}

CInternetControl3D::CInternetControl3D(CMainWnd* owner)
    : m_owner(owner), m_floorFilter(*this, [this] {
          // m_owner is read when the filter calls back, so a control without a main window just
          // leaves the floor box alone.
          if (m_owner)
              m_owner->SyncFloorBox();
      })
{
    // A null table is no error yet: OnCreate tries once more, and the key handlers work without
    // one.
    m_accelerators = ::LoadAcceleratorsA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDR_ACCELERATORS));
    if (CAFWinApp* app = AFGetApp())
        AddAcceptedIds(app->GetAcceptedProducerIds());
    // Reflections stay off until a project's environment turns them on.
    m_renderFlags = 0;
}

CInternetControl3D::~CInternetControl3D()
{
    if (m_accelerators)
        ::DestroyAcceleratorTable(m_accelerators);
    delete m_progressDialog;
}

int CInternetControl3D::OnCreate(LPCREATESTRUCT)
{
    // The viewer's GDI+ and its keys, where memory ran short for them with the viewer, are had now
    // or the view is not made (its main window says that memory ran short).
    if (!StartGdiplus())
        return -1;
    if (!m_accelerators)
        m_accelerators = ::LoadAcceleratorsA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDR_ACCELERATORS));
    // Only a shortage of memory stops the creation, by returning -1. If the table is missing for
    // another reason, the view is made without accelerators.
    if (!m_accelerators && ::GetLastError() == ERROR_NOT_ENOUGH_MEMORY)
        return -1;
    OnCreateViewer();
    // From here on the mouse events arrive at the sink methods at the end of this class.
    SetMouseEventSink(this);
    return 0;
}

size_t CInternetControl3D::ViewpointCount() const
{
    const ViewerScene* scene = m_currentScene;
    // No scene and no viewpoint list both count as 0, so callers can compare the count without a
    // test of their own. FloorCount does the same for floors.
    return scene && scene->viewpoints ? scene->viewpoints->size() : 0;
}

size_t CInternetControl3D::FloorCount() const
{
    const ViewerScene* scene = m_currentScene;
    return scene && scene->floorTables ? scene->floorTables->floors.size() : 0;
}

// ---- Frames ----

void CInternetControl3D::GoToStartPosition()
{
    // Viewpoint indices start at 0, so -1 means that none is current.
    if (m_currentScene)
        m_currentScene->currentViewpoint = -1;
    // Both resets pass false for render, so that they ask for no frame of their own before the
    // base class goes to the start position.
    SetFloorMode(0, false);
    SetRoofsHidden(false, false);
    tolm3DViewerImpl::GoToStartPosition();
}

void CInternetControl3D::GoToViewpoint(int index)
{
    ViewpointFlight::Fly(*this, index, [this](const R3EViewpoint& viewpoint) { ApplyViewpointSettings(viewpoint); });
}

bool CInternetControl3D::PrepareFrame(RenderParamsStruct_TYP* params)
{
    // Comes before the base class prepares the frame, so a viewpoint change made by this step
    // already counts for the frame in hand.
    Slideshow::Step(*this, [this](const R3EViewpoint& viewpoint) { ApplyViewpointSettings(viewpoint); });
    return tolm3DViewerImpl::PrepareFrame(params);
}

bool CInternetControl3D::EndFrame(bool markDirty)
{
    return tolm3DViewerImpl::EndFrame(markDirty);
}

void CInternetControl3D::CustomizeFrame(RenderParamsStruct_TYP* params)
{
    ViewerScene* scene = m_currentScene;
    if (!scene || !params)
        return;
    if (R3EEnvironment* environment = scene->environment.get()) {
        // A factor of 0 means that the environment sets none, and the value already in params
        // stays. Otherwise params gets the address inside the environment, which must therefore
        // live until the frame is drawn.
        if (environment->lightFactor != 0.0f)
            params->lightFactor = &environment->lightFactor;
        if (environment->modeWord == kEnvironmentOwnColours) {
            params->outlineColour = environment->clearColor;
            params->outlineAmbient = environment->indexWord;
        }
        params->categoryLevel = environment->reflectionMode;
        params->transparencyFactor = environment->reflectionParameter;
        params->categoryThreshold = environment->clipPlane2Value;
        for (int i = 0; i < 3; ++i)
            params->shadowLightOrigin[i] = environment->markerPoint[i];
        // The bit needs all three: the user's switch, an environment with a reflection mode, and a
        // render mode other than the one without reflections. The mode is compared before the bit
        // is added, since afterwards it would no longer equal the plain number.
        if (scene->reflections && environment->reflectionMode != 0 && params->mode != kRenderModeNoReflections)
            params->mode |= kReflectionBit;
        if (scene->backdropsShown)
            params->stageWingHook = environment->stageWings;
    }
    if (scene->clipPlane) {
        // Points with s z - s h >= 0 stay: without reversal everything above the height goes.
        const float s = scene->clipReversed ? 1.0f : -1.0f;
        // Height 2.5 without reversal gives the plane (0, 0, -1, 2.5): a point at z = 2 yields 0.5
        // and stays, one at z = 3 yields -0.5 and goes. Reversed, the plane is (0, 0, 1, -2.5) and
        // the upper part stays.
        m_clipPlane[0] = 0.0f;
        m_clipPlane[1] = 0.0f;
        m_clipPlane[2] = s;
        m_clipPlane[3] = -s * scene->clipHeight;
        // params keeps only the address, so the plane is held in a member; a local array would be
        // gone when the frame is drawn.
        params->clipPlane0 = m_clipPlane;
    }
}

const std::vector<Object_*>& CInternetControl3D::GetVisibleObjects()
{
    return m_floorFilter.GetVisibleObjects();
}

void CInternetControl3D::OnKeyDown(UINT key, UINT repeatCount, UINT flags)
{
    if (m_accelerators && m_hWnd) {
        // The key message is put together again from the handler's arguments, because
        // TranslateAcceleratorA wants a whole MSG. The repeat count is the low word of lParam and
        // the flags are the high word.
        MSG message = {};
        message.hwnd = m_hWnd;
        message.message = WM_KEYDOWN;
        message.wParam = key;
        message.lParam = static_cast<LPARAM>(MAKELONG(repeatCount, flags));
        // A match sends its WM_COMMAND to this window before the call returns, and the key is then
        // used up. Only keys without an accelerator reach the viewer's own key handling.
        if (::TranslateAcceleratorA(m_hWnd, m_accelerators, &message))
            return;
    }
    tolm3DViewerImpl::OnKeyDown(key, repeatCount, flags);
}

void CInternetControl3D::OnChar(UINT character, UINT repeatCount, UINT flags)
{
    // The table's character accelerators ("<" and ">") match the character a key makes, which
    // arrives as WM_CHAR; a key message never matches them.
    if (m_accelerators && m_hWnd) {
        MSG message = {};
        message.hwnd = m_hWnd;
        message.message = WM_CHAR;
        message.wParam = character;
        message.lParam = static_cast<LPARAM>(MAKELONG(repeatCount, flags));
        if (::TranslateAcceleratorA(m_hWnd, m_accelerators, &message))
            return;
    }
    Default();
}

void CInternetControl3D::OnKeyUp(UINT key, UINT repeatCount, UINT flags)
{
    tolm3DViewerImpl::OnKeyUp(key, repeatCount, flags);
}

// ---- Commands ----

void CInternetControl3D::OnPlayerCommand(UINT id)
{
    ExecuteCommand(id);
}

void CInternetControl3D::OnUpdatePlayerCommand(CCmdUI* cmdUI)
{
    UpdateCommand(cmdUI);
}

void CInternetControl3D::OnRotateMode()
{
    SetMotionMode(MOTION_ROTATE, 0);
}

void CInternetControl3D::OnPanMode()
{
    SetMotionMode(MOTION_PAN, 0);
}

void CInternetControl3D::OnWalkMode()
{
    SetMotionMode(MOTION_WALK, 0);
}

void CInternetControl3D::ExecuteCommand(UINT id)
{
    // The toggles below need the scene to read the present state, so they test it here. The other
    // commands call methods that deal with a missing scene themselves or do not need one.
    ViewerScene* scene = m_currentScene;
    // The offset in the id range is the viewpoint index: ID_VIEWPOINT_FIRST + 2 flies to index 2.
    // BuildContextMenu hands out its ids by the same sum, so the two must change together.
    if (id >= ID_VIEWPOINT_FIRST && id <= ID_VIEWPOINT_LAST) {
        GoToViewpoint(static_cast<int>(id - ID_VIEWPOINT_FIRST));
        return;
    }
    switch (id) {
    case ID_MODE_ROTATE: SetMotionMode(MOTION_ROTATE, 0); break;
    case ID_MODE_PAN: SetMotionMode(MOTION_PAN, 0); break;
    case ID_MODE_WALK: SetMotionMode(MOTION_WALK, 0); break;
    case ID_START_POSITION: GoToStartPosition(); break;
    case ID_STANDARD_LIGHT: ToggleStandardLight(); break;
    case ID_SHADOWS:
        if (scene)
            SetShadows(scene->shadows ? 0 : 1);
        break;
    case ID_MOVE_UP: MoveUpDown(true); break;
    case ID_MOVE_DOWN: MoveUpDown(false); break;
    case ID_CLIPPLANE:
        if (scene)
            SetClipPlane(!scene->clipPlane, true);
        break;
    case ID_CLIPPLANE_EDIT: EditClipPlane(); break;
    case ID_REFLECTIONS:
        if (scene)
            SetReflections(!scene->reflections, true);
        break;
    case ID_ABOUT: ShowAbout(); break;
    case ID_SLIDESHOW:
        if (scene)
            SetSlideshow(!scene->slideshow);
        break;
    case ID_FLOOR_NEXT:
        if (scene)
            SelectFloor(scene->currentFloor + 1, true, true);
        break;
    case ID_FLOOR_PREVIOUS:
        if (scene)
            SelectFloor(scene->currentFloor - 1, true, true);
        break;
    // The mode numbers 1, 0 and 2 are the ones UpdateCommand compares with scene->floorMode to set
    // the check marks.
    case ID_FLOOR_SINGLE: SetFloorMode(1, true); break;
    case ID_FLOOR_ALL: SetFloorMode(0, true); break;
    case ID_FLOOR_SET: SetFloorMode(2, true); break;
    case ID_ROOFS:
        if (scene)
            SetRoofsHidden(!scene->roofsHidden, true);
        break;
    case ID_BACKDROPS:
        if (scene)
            SetBackdropsShown(!scene->backdropsShown, true);
        break;
    default: break;
    }
}

void CInternetControl3D::UpdateCommand(CCmdUI* cmdUI)
{
    const UINT id = cmdUI->m_nID;
    ViewerScene* scene = m_currentScene;
    // Without a scene each command routed here is greyed, About included.
    if (!scene) {
        cmdUI->Enable(FALSE);
        return;
    }
    const uint32_t renderMode = m_renderFlags & kRenderModeMask;
    const R3EEnvironment* environment = scene->environment.get();
    const bool twoFloors = FloorCount() >= 2;
    switch (id) {
    // Two motion modes belong to the one rotate command, so either of them sets the check. The
    // context menu uses the same test.
    case ID_MODE_ROTATE: cmdUI->SetCheck(m_motionMode == MOTION_ROTATE || m_motionMode == MOTION_ROTATING); break;
    case ID_MODE_PAN: cmdUI->SetCheck(m_motionMode == MOTION_PAN); break;
    case ID_MODE_WALK: cmdUI->SetCheck(m_motionMode == MOTION_WALK); break;
    case ID_STANDARD_LIGHT:
        cmdUI->SetCheck(scene->standardLight != 0);
        cmdUI->Enable(!scene->lights.empty());
        break;
    case ID_SHADOWS:
        cmdUI->SetCheck(scene->shadows != 0);
        // Shadows can be switched only in render mode 0 and when the scene has light settings.
        cmdUI->Enable(scene->lightSettings != nullptr && renderMode == 0);
        break;
    case ID_CLIPPLANE: cmdUI->SetCheck(scene->clipPlane != 0); break;
    case ID_CLIPPLANE_EDIT: cmdUI->Enable(scene->clipPlane != 0); break;
    case ID_REFLECTIONS:
        cmdUI->SetCheck(scene->reflections != 0);
        cmdUI->Enable(renderMode != kRenderModeNoReflections && environment && environment->reflectionMode != 0);
        break;
    case ID_SLIDESHOW:
        cmdUI->SetCheck(scene->slideshow != 0);
        cmdUI->Enable(ViewpointCount() > 1);
        break;
    case ID_FLOOR_NEXT:
    case ID_FLOOR_PREVIOUS: cmdUI->Enable(twoFloors); break;
    case ID_FLOOR_SINGLE:
    case ID_FLOOR_ALL:
    case ID_FLOOR_SET: {
        // The reverse of the mapping in ExecuteCommand; a new floor mode has to be entered in
        // both.
        const int mode = id == ID_FLOOR_SINGLE ? 1 : id == ID_FLOOR_ALL ? 0 : 2;
        cmdUI->SetCheck(scene->floorMode == mode);
        cmdUI->Enable(twoFloors);
        break;
    }
    case ID_ROOFS:
        // The check stands for visible roofs while the scene stores hidden ones, hence the
        // negation.
        cmdUI->SetCheck(!scene->roofsHidden);
        cmdUI->Enable(scene->floorTables && !scene->floorTables->objectFloors.empty());
        break;
    case ID_BACKDROPS:
        cmdUI->SetCheck(scene->backdropsShown != 0);
        // Offered only when the environment has at least one stage wing to show.
        cmdUI->Enable(environment && environment->stageWings && environment->stageWings->Size() > 0);
        break;
    default: break;  // the start position, up and down, About and the viewpoints are always there
    }
}

void CInternetControl3D::ToggleStandardLight()
{
    ViewerScene* scene = m_currentScene;
    if (!scene)
        return;
    scene->standardLight = scene->standardLight ? 0 : 1;
    ViewerClock().Sleep(500);
    RenderNow();
}

void CInternetControl3D::MoveUpDown(bool up)
{
    ViewerScene* scene = m_currentScene;
    if (!scene)
        return;
    const float diagonal = BoundingBox::GetDiagonal(VisibleBox(false));
    // D x (m / 10) / 20 x 200 with m the second move speed divided by 1000.
    const float step = diagonal * (scene->moveSteps[1] / 10.0f) / 20.0f * 200.0f;
    scene->camera.Raise(up ? step : -step);
    // Set before drawing, so that the frame is drawn with the raised camera taken into account.
    scene->viewUpdateNeeded = 1;
    RenderNow();
}

void CInternetControl3D::SetClipPlane(bool on, bool byCommand)
{
    ViewerScene* scene = m_currentScene;
    // Where the state is already as wanted, nothing is drawn and no dialog opens.
    if (!scene || (scene->clipPlane != 0) == on)
        return;
    scene->clipPlane = on ? 1 : 0;
    RenderNow();
    // Posted, not called: this method returns to the message loop before the modal dialog opens,
    // and the frame with the plane has been asked for by then. Callers that pass false for
    // byCommand get the plane without the dialog.
    if (on && byCommand && m_hWnd)
        PostMessage(WM_COMMAND, ID_CLIPPLANE_EDIT, 0);
}

void CInternetControl3D::SetReflections(bool on, bool render)
{
    ViewerScene* scene = m_currentScene;
    // A call that changes nothing draws nothing. With render false a caller can make several
    // changes and draw once at the end.
    if (!scene || (scene->reflections != 0) == on)
        return;
    scene->reflections = on ? 1 : 0;
    if (render)
        RenderNow();
}

void CInternetControl3D::SetSlideshow(bool on)
{
    Slideshow::Set(*this, on);
}

void CInternetControl3D::EditClipPlane()
{
    ViewerScene* scene = m_currentScene;
    if (!scene)
        return;
    // Kept for a cancel, since the scene's own values can change while the dialog is open.
    const uint8_t savedReversed = scene->clipReversed;
    const float savedHeight = scene->clipHeight;
    {
        CdlgEditHClipPlane dialog(this);
        // DoModal runs a message loop, in which the current scene can be replaced. The comparison
        // is evaluated after the dialog has closed, so the old values go back only into the scene
        // they came from.
        if (dialog.DoModal() != IDOK && m_currentScene == scene) {
            scene->clipReversed = savedReversed;
            scene->clipHeight = savedHeight;
            RenderNow();
        }
    }
    // The dialog object is gone at the end of its block, before the focus is taken back. The
    // window may have been destroyed in the meantime, so its handle is tested again.
    if (m_hWnd)
        SetFocus();
}

void CInternetControl3D::ShowAbout()
{
    {
        CdlgAbout dialog(this);
        dialog.DoModal();
    }
    if (m_hWnd)
        SetFocus();
}

// ---- Floors, roofs and backdrops ----

void CInternetControl3D::SetFloorMode(int mode, bool render)
{
    // This and the next methods only forward. The floor filter does the work and can bring the
    // main window's floor box up to date through the callback given in the constructor.
    m_floorFilter.SetFloorMode(mode, render);
}

void CInternetControl3D::SelectFloor(int index, bool switchMode, bool render)
{
    m_floorFilter.SelectFloor(index, switchMode, render);
}

void CInternetControl3D::SetRoofsHidden(bool hidden, bool render)
{
    m_floorFilter.SetRoofsHidden(hidden, render);
}

void CInternetControl3D::SetBackdropsShown(bool shown, bool render)
{
    m_floorFilter.SetBackdropsShown(shown, render);
}

void CInternetControl3D::InvalidateFloorFilter(bool render)
{
    m_floorFilter.Invalidate(render);
}

void CInternetControl3D::ApplyViewpointSettings(const R3EViewpoint& viewpoint)
{
    // The flight and the slideshow call this through their lambdas, so both apply a viewpoint's
    // settings in the same way.
    m_floorFilter.ApplyViewpointSettings(viewpoint);
}

// ---- Context menu ----

HMENU CInternetControl3D::BuildContextMenu()
{
    HMENU menu = ::LoadMenuA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDR_CONTEXTMENU));
    if (!menu)
        return nullptr;
    // The submenu is detached before its menu is destroyed, because DestroyMenu takes attached
    // submenus with it. From then on the popup belongs to this method and, once returned, to the
    // caller, who must destroy it.
    HMENU popup = ::GetSubMenu(menu, 0);
    ::RemoveMenu(menu, 0, MF_BYPOSITION);
    ::DestroyMenu(menu);
    if (!popup)
        return nullptr;
    ViewerScene* scene = m_currentScene;
    const auto check = [popup](UINT id, bool on) {
        ::CheckMenuItem(popup, id, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
    };
    check(ID_MODE_ROTATE, m_motionMode == MOTION_ROTATE || m_motionMode == MOTION_ROTATING);
    check(ID_MODE_PAN, m_motionMode == MOTION_PAN);
    check(ID_MODE_WALK, m_motionMode == MOTION_WALK);
    // Entries that make no sense for the scene are deleted here, whereas UpdateCommand greys them.
    if (scene && scene->lightSettings)
        check(ID_SHADOWS, scene->shadows != 0);
    else
        ::DeleteMenu(popup, ID_SHADOWS, MF_BYCOMMAND);
    const R3EEnvironment* environment = scene ? scene->environment.get() : nullptr;
    // A non-null environment implies a scene, so the scene can be read in this branch without a
    // further test.
    if ((m_renderFlags & kRenderModeMask) != kRenderModeNoReflections && environment && environment->reflectionMode != 0)
        check(ID_REFLECTIONS, scene->reflections != 0);
    else
        ::DeleteMenu(popup, ID_REFLECTIONS, MF_BYCOMMAND);
    if (scene)
        check(ID_CLIPPLANE, scene->clipPlane != 0);
    if (!scene || !scene->startView || !scene->startView->present)
        ::DeleteMenu(popup, ID_START_POSITION, MF_BYCOMMAND);
    ::DeleteMenu(popup, ID_STANDARD_LIGHT, MF_BYCOMMAND);
    // Only as many viewpoints as the command ids can address.
    const size_t count = std::min<size_t>(ViewpointCount(), ID_VIEWPOINT_LAST - ID_VIEWPOINT_FIRST + 1);
    if (count > 0) {
        ::AppendMenuA(popup, MF_SEPARATOR, 0, nullptr);
        // A count above 0 implies a scene with viewpoints. The index becomes the offset in the
        // command ids, which ExecuteCommand takes off again.
        for (size_t i = 0; i < count; ++i)
            ::AppendMenuA(popup, MF_STRING, ID_VIEWPOINT_FIRST + i, (*scene->viewpoints)[i].name.c_str());
    }
    ::AppendMenuA(popup, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuA(popup, MF_STRING, ID_ABOUT, MenuTextOf(ID_ABOUT));
    // Comes last, because the deletions above can leave separators with nothing between them.
    RemoveMenuSeparators(popup);
    return popup;
}

void CInternetControl3D::ShowContextMenu(POINT screen)
{
    // The popup is owned here. As it is tracked without a return flag, the choice reaches this
    // window as WM_COMMAND and takes the same way as a toolbar command.
    HMENU popup = BuildContextMenu();
    if (!popup)
        return;
    ::TrackPopupMenu(popup, 0, screen.x, screen.y, 0, m_hWnd, nullptr);
    ::DestroyMenu(popup);
}

// ---- Mouse sink ----

bool CInternetControl3D::OnMouseMove(POINT, PickResult*)
{
    // The sink methods leave mouse events alone and return false, except the two for the right
    // button, which return true.
    return false;
}

bool CInternetControl3D::OnMouseHover(POINT, PickResult*)
{
    return false;
}

bool CInternetControl3D::OnLButtonDown(POINT, PickResult*)
{
    return false;
}

bool CInternetControl3D::OnLButtonUp(POINT, PickResult*, int*)
{
    return false;
}

bool CInternetControl3D::OnRButtonDown(POINT, PickResult*)
{
    return true;
}

bool CInternetControl3D::OnRButtonUp(POINT cursor, PickResult*, int*)
{
    // The menu opens on release, not on press. The position goes to TrackPopupMenu unchanged, so
    // it has to be in screen coordinates.
    ShowContextMenu(cursor);
    return true;
}

bool CInternetControl3D::OnMButtonDown(POINT, PickResult*)
{
    return false;
}

bool CInternetControl3D::OnMButtonUp(POINT, PickResult*)
{
    return false;
}
