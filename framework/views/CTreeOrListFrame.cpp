#include "framework/views/CTreeOrListFrame.h"

#include "framework/core/RegisteredMessages.h"
#include "framework/views/CAFHierarchyViewer.h"
#include "framework/views/IHierarchyViewer.h"
#include "mfc/Afx.h"

#include <algorithm>

namespace {

const UINT wmHiddenInCurrentMode = ::RegisterWindowMessageA(AFMSG_DC_BANDMSG_HIDDEN_IN_CUR_MODE);
const UINT wmGetBandId = ::RegisterWindowMessageA(AFMSG_DC_BANDMSG_GET_BANDID);

}  // namespace

IMPLEMENT_DYNAMIC(CTreeOrListFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CTreeOrListFrame, CFrameWnd)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_REGISTERED_MESSAGE(wmHiddenInCurrentMode, &CTreeOrListFrame::OnHiddenInCurrentMode)
    ON_REGISTERED_MESSAGE(wmGetBandId, &CTreeOrListFrame::OnGetBandId)
END_MESSAGE_MAP()

CTreeOrListFrame::~CTreeOrListFrame()
{
    if (m_hWnd) DestroyWindow();
}

bool CTreeOrListFrame::Create(IHierarchyViewer* viewer, CWnd* parent, bool visible)
{
    if (!viewer) return false;
    m_viewer = viewer;
    int width = 150;
    if (parent && parent->m_hWnd) {
        CRect client;
        parent->GetClientRect(&client);
        width = std::max(150, client.Width());
    }
    DWORD style = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | (visible ? WS_VISIBLE : 0);
    return CFrameWnd::Create(nullptr, nullptr, style, CRect(0, 0, width, 100), parent, nullptr, 0, nullptr) != FALSE;
}

int CTreeOrListFrame::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CFrameWnd::OnCreate(lpcs) == -1) return -1;
    CreateToolbars();
    RecalcLayout();
    return 0;
}

BOOL CTreeOrListFrame::OnCreateClient(LPCREATESTRUCT, CCreateContext*)
{
    CView* view = CreateView();
    if (!view) return TRUE;
    CRect client;
    GetClientRect(&client);
    // A view that fails to come up deletes itself.
    if (!view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, client, this, AFX_IDW_PANE_FIRST)) OnViewGone();
    return TRUE;
}

void CTreeOrListFrame::SetBandId(UINT id) { bandId = id; }

INodeConstructor* CTreeOrListFrame::GetViewerConstructor() const
{
    auto* viewer = dynamic_cast<CAFHierarchyViewer*>(m_viewer);
    return viewer ? viewer->GetSettings().constructor.Get() : nullptr;
}

void CTreeOrListFrame::OnDestroy()
{
    // The view deletes itself with its window, which goes down after this one; the viewer
    // forgets the frame (it may go down with an ancestor that neither of them knows about).
    OnViewGone();
    IHierarchyViewer* viewer = m_viewer;
    m_viewer = nullptr;
    if (auto* owner = dynamic_cast<CAFHierarchyViewer*>(viewer)) owner->OnFrameDestroyed(this);
    CFrameWnd::OnDestroy();
}

// The object outlives its window; its owner deletes it, unless it has none left.
void CTreeOrListFrame::PostNcDestroy()
{
    if (m_deleteWithWindow) delete this;
}

void CTreeOrListFrame::DeleteWithWindow()
{
    if (m_hWnd) m_deleteWithWindow = true;
    else delete this;
}

LRESULT CTreeOrListFrame::OnHiddenInCurrentMode(WPARAM, LPARAM) { return m_viewer && m_viewer->IsHiddenInMode() ? 1 : 0; }

LRESULT CTreeOrListFrame::OnGetBandId(WPARAM, LPARAM) { return bandId; }
