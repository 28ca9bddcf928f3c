// CDragClient: a list view's side of the application's in-process drag and drop. The drag
// manager talks to the client; the client hands every call on to its view. Points are in the
// client coordinates of the window under the cursor, as the manager gives them.
#pragma once

#include "framework/core/DragManager.h"
#include "mfc/StringT.h"

class CExListView;

class CDragClient : public IDragClient {
public:
    explicit CDragClient(CExListView* view) : m_view(view) {}
    virtual ~CDragClient() = default;

    bool AcceptsWindow(HWND window, POINT point) override;
    bool DragOverWindow(HWND window, POINT point) override;
    bool DropOnWindow(HWND window, POINT point) override;
    bool SetDropCursor(HWND window, POINT point) override;
    int RightButtonDown(UINT flags, POINT point) override;
    int RightButtonUp(UINT flags, POINT point) override;
    // What drop targets ask the dragged thing.
    virtual void* GetDragData();
    virtual void* GetDragDataEx();
    virtual bool QueryDrag(int what);
    virtual CString* GetDragTitle(CString* out);
    virtual CString* GetDragDescription(CString* out);

    CExListView* GetView() const { return m_view; }

private:
    CExListView* m_view;
};
