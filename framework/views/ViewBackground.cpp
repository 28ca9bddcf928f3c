/*
 * Walks up the parent windows of a view until one can paint a background, and lets that one draw
 * into the view's graphics. The rectangle is converted to screen coordinates once, since both
 * kinds of ancestor take it in that form.
 */
#include "framework/views/ViewBackground.h"

#include "engine/core/client/ImageUtilities.h"
#include "framework/dialogs/CAFDialogImpl.h"
#include "framework/dialogs/FrameworkDialogLinks.h"
#include "gdiplus/Gdiplus.h"
#include "mfc/Wnd.h"

bool PaintAncestorBackground(CWnd* view, Gdiplus::Graphics* graphics, const RECT& clientRect)
{
    if (!view || !view->m_hWnd || !graphics) return false;
    RECT screen = clientRect;
    ::MapWindowPoints(view->m_hWnd, nullptr, reinterpret_cast<POINT*>(&screen), 2);
    for (HWND ancestor = ::GetParent(view->m_hWnd); ancestor; ancestor = ::GetParent(ancestor)) {
        if (IsDialogContainerWindow(ancestor)) {
            // The container paints with the rectangle's top-left corner as origin.
            Gdiplus::Matrix saved;
            graphics->GetTransform(&saved);
            // For a rectangle at (10, 20), the container's (0, 0) lands on the view's (10, 20).
            graphics->TranslateTransform(static_cast<Gdiplus::REAL>(clientRect.left),
                                         static_cast<Gdiplus::REAL>(clientRect.top));
            AFContainerDrawBackground(ancestor, graphics, screen);
            graphics->SetTransform(&saved);
            return true;
        }
        if (CAFDialogImpl* dialog = QueryDialogImpl(CWnd::FromHandle(ancestor))) {
            // The shift is scoped, so it must stay alive until PaintBackground has returned.
            Gdiplus::ScopedWindowTransform shift(graphics, view->m_hWnd, ancestor);
            dialog->PaintBackground(graphics, screen);
            return true;
        }
    }
    return false;
}
