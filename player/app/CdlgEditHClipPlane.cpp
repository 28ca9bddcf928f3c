/*
 * Edits the height and direction of a scene's horizontal clip plane. The constructor copies both
 * values from the current scene and binds them to the dialog's fields; each change is then written
 * back to the scene and rendered.
 */
#include "player/app/CdlgEditHClipPlane.h"

#include "player/app/CInternetControl3D.h"
#include "player/app/CdlgAbout.h"
#include "player/viewer/ViewerScene.h"
#include "resources/resource.h"

IMPLEMENT_DYNAMIC(CdlgEditHClipPlane, CAFDialogImpl)

namespace {

constexpr int kUnitMetre = 5;

}  // namespace

CdlgEditHClipPlane::CdlgEditHClipPlane(CInternetControl3D* control)
    : CAFDialogImpl(IDD_CLIPPLANE, control), m_control(control)
{
    if (const ViewerScene* scene = control ? control->GetCurrentScene() : nullptr) {
        m_reversed = scene->clipReversed;
        m_height = scene->clipHeight;
    }
    // Decimals 0: the metre's own three decimals apply.
    AddUnitFloatEdit(kUnitMetre, &m_height, IDC_CLIPHEIGHT, 0);
    AddCheckBox(&m_reversed, IDC_CLIPREVERSE, nullptr, nullptr, false);
}

CdlgEditHClipPlane::~CdlgEditHClipPlane() = default;

// Moves the dialog without changing its size, stacking or activation. TRUE is returned only when
// no main window is found and nothing was moved.
BOOL CdlgEditHClipPlane::RestorePlacement()
{
    HWND main = m_control && m_control->m_hWnd ? ::GetAncestor(m_control->m_hWnd, GA_ROOT) : nullptr;
    if (!main)
        return TRUE;
    RECT mainRect, own;
    ::GetWindowRect(main, &mainRect);
    GetWindowRect(&own);
    SetWindowPos(nullptr, mainRect.left, mainRect.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return FALSE;
}

BOOL CdlgEditHClipPlane::OnInitDialog()
{
    CopyMainWindowIcons(m_control, this);
    return CAFDialogImpl::OnInitDialog();
}

// The base class handles the change before the members are read. The scene is fetched anew each
// time, as the current one may differ or be null.
void CdlgEditHClipPlane::OnControlChanged(CWnd* control, LPARAM lParam)
{
    CAFDialogImpl::OnControlChanged(control, lParam);
    ViewerScene* scene = m_control ? m_control->GetCurrentScene() : nullptr;
    if (!scene)
        return;
    // Only the lowest bit counts, as in IsReversed: 3 gives 1 and 2 gives 0.
    scene->clipReversed = (m_reversed & 1) ? 1 : 0;
    scene->clipHeight = m_height;
    m_control->RenderNow();
}
