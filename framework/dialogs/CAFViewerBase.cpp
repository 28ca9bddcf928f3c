/*
 * Answers the framework's update-data message for preview windows and can tie the object's life to
 * that of its window.
 */
#include "framework/dialogs/CAFViewerBase.h"

#include "framework/core/RegisteredMessages.h"

namespace {

const UINT wmUpdateData = ::RegisterWindowMessageA(AFMSG_UPDATE_DATA);

}  // namespace

IMPLEMENT_DYNAMIC(CAFViewerBase, CWnd)

BEGIN_MESSAGE_MAP(CAFViewerBase, CWnd)
    ON_WM_PAINT()
    ON_REGISTERED_MESSAGE(wmUpdateData, &CAFViewerBase::OnUpdateDataMessage)
END_MESSAGE_MAP()

void CAFViewerBase::SetAutoDelete(int autoDelete) { m_autoDelete = autoDelete; }

LRESULT CAFViewerBase::UpdateData(WPARAM, LPARAM) { return 1; }

LRESULT CAFViewerBase::OnUpdateDataMessage(WPARAM wParam, LPARAM lParam) { return UpdateData(wParam, lParam); }

void CAFViewerBase::PostNcDestroy()
{
    // With auto delete on, the viewer must come from new, and nothing may use it after this call.
    if (m_autoDelete) delete this;
}
