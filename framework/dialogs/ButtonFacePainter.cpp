/*
 * Paints a control through two off-screen bitmaps and copies the finished picture to the target in
 * one step. One bitmap takes the parent's background, the other the control's own drawing on the
 * window colour. The second is laid over the first with that colour left out.
 */
#include "framework/dialogs/ButtonFacePainter.h"

#include "framework/dialogs/ParentBackground.h"
#include "gdiplus/Gdiplus.h"
#include "mfc/Wnd.h"
#include "win32/gdi/Gdi.h"

HRESULT PaintButtonFace(CWnd* control, HDC target, HBRUSH windowBrush)
{
    RECT client;
    control->GetClientRect(&client);
    const int w = client.right, h = client.bottom;
    if (w <= 0 || h <= 0) return 0;
    Gdiplus::Bitmap own(w, h, PixelFormat32bppARGB);
    Gdiplus::Bitmap result(w, h, PixelFormat32bppARGB);
    {
        Gdiplus::Graphics background(&result);
        PaintParentBackground(control, background);
    }
    {
        Gdiplus::Graphics g(&own);
        HDC dc = g.GetHDC();
        if (!dc) return E_FAIL;
        // What the control leaves unpainted counts as its window colour, too.
        ::FillRect(dc, &client, windowBrush);
        int oldMode = ::SetBkMode(dc, OPAQUE);
        // DefWindowProc may draw with whatever brush the DC holds, so this one is selected for the
        // call and taken out again before the DC goes back.
        HGDIOBJ oldBrush = ::SelectObject(dc, windowBrush);
        control->DefWindowProc(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CHECKVISIBLE | PRF_CLIENT);
        ::SelectObject(dc, oldBrush);
        ::SetBkMode(dc, oldMode);
        g.ReleaseHDC(dc);
    }
    {
        // The bitmap already holds the parent's background, so pixels skipped by the transparent
        // copy keep it.
        Gdiplus::Graphics g(&result);
        Gdiplus::Graphics source(&own);
        HDC to = g.GetHDC();
        HDC from = source.GetHDC();
        if (!to || !from) return E_FAIL;
        ::TransparentBlt(to, 0, 0, w, h, from, 0, 0, w, h, ::GetSysColor(COLOR_WINDOW));
        source.ReleaseHDC(from);
        g.ReleaseHDC(to);
    }
    Gdiplus::Graphics out(target);
    if (out.GetLastStatus() != Gdiplus::Ok) return E_FAIL;
    out.DrawImage(&result, 0, 0, w, h);
    return 0;
}
