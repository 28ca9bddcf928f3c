/*
 * Translates the drag manager's calls into calls on the list view, turning window handles into
 * CWnd pointers on the way. It keeps no drag state, and the view must outlive it because the
 * pointer is used unchecked.
 */
#include "framework/views/CDragClient.h"

#include "framework/views/CExListView.h"

bool CDragClient::AcceptsWindow(HWND window, POINT point)
{
    // FromHandle may return a temporary object, so the view must not keep the pointer after the
    // call.
    return m_view->DragAcceptsWindow(CWnd::FromHandle(window), point.x, point.y);
}

bool CDragClient::DragOverWindow(HWND window, POINT point)
{
    return m_view->DragOverWindow(point.x, point.y, CWnd::FromHandle(window));
}

bool CDragClient::DropOnWindow(HWND window, POINT point)
{
    return m_view->DropOnWindow(point.x, point.y, CWnd::FromHandle(window));
}

bool CDragClient::SetDropCursor(HWND window, POINT point)
{
    return m_view->SetDropCursor(point.x, point.y, CWnd::FromHandle(window));
}

int CDragClient::RightButtonDown(UINT, POINT) { return 0; }
int CDragClient::RightButtonUp(UINT, POINT) { return 0; }

void* CDragClient::GetDragData() { return m_view->GetDragData(); }
void* CDragClient::GetDragDataEx() { return m_view->GetDragDataEx(); }
bool CDragClient::QueryDrag(int what) { return m_view->QueryDrag(what); }

CString* CDragClient::GetDragTitle(CString* out)
{
    // The caller's string is filled and handed back, so nothing new has to be freed.
    m_view->GetDragTitle(out);
    return out;
}

CString* CDragClient::GetDragDescription(CString* out)
{
    m_view->GetDragDescription(out);
    return out;
}
