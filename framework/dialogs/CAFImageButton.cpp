/*
 * Paints a button from five owned bitmaps, one per state. m_current points at one of them and is
 * chosen again by SetImages, SetChecked and DrawItem; DrawItem then calls PaintClient, which draws
 * the background and the chosen bitmap. PaintClient called on its own uses the last choice.
 */
#include "framework/dialogs/CAFImageButton.h"

#include "engine/core/client/ImageUtilities.h"
#include "framework/core/RegisteredMessages.h"
#include "framework/dialogs/ParentBackground.h"
#include "gdiplus/Gdiplus.h"
#include "win32/gdi/Gdi.h"

namespace {

const UINT wmImageButton = ::RegisterWindowMessageA(AFMSG_I_AM_AN_IMAGE_BUTTON);

}  // namespace

IMPLEMENT_DYNAMIC(CAFImageButton, CAFButton)

BEGIN_MESSAGE_MAP(CAFImageButton, CAFButton)
    ON_REGISTERED_MESSAGE(wmImageButton, &CAFImageButton::OnIAmAnImageButton)
END_MESSAGE_MAP()

CAFImageButton::~CAFImageButton()
{
    for (Gdiplus::Bitmap*& image : m_images) {
        delete image;
        image = nullptr;
    }
}

void CAFImageButton::SetImages(Gdiplus::Bitmap* normal, Gdiplus::Bitmap* pressed, Gdiplus::Bitmap* disabled,
                               Gdiplus::Bitmap* focused, Gdiplus::Bitmap* checked)
{
    // The old bitmaps are freed before the new ones are stored, so a caller must not pass one that
    // the button already holds, nor the same bitmap for two states, as each slot is deleted
    // separately.
    for (Gdiplus::Bitmap*& image : m_images) {
        delete image;
        image = nullptr;
    }
    m_images[NORMAL] = normal;
    m_images[PRESSED] = pressed;
    m_images[DISABLED] = disabled;
    m_images[FOCUSED] = focused;
    m_images[CHECKED] = checked;
    if (normal) {
        // Starts after NORMAL. With only a normal image, four clones are made, so each slot has a
        // bitmap of its own to free; without one, missing images stay null.
        for (int i = 1; i < 5; ++i)
            if (!m_images[i])
                m_images[i] = normal->Clone(0, 0, static_cast<INT>(normal->GetWidth()), static_cast<INT>(normal->GetHeight()),
                                            normal->GetPixelFormat());
    }
    // The old pointer refers to a freed bitmap by now.
    m_current = m_checked ? m_images[CHECKED] : m_images[NORMAL];
}

void CAFImageButton::SetChecked(bool checked)
{
    m_checked = checked ? 1 : 0;
    m_current = m_checked ? m_images[CHECKED] : m_images[NORMAL];
    if (m_hWnd) Invalidate(TRUE);
}

void CAFImageButton::DrawItem(LPDRAWITEMSTRUCT drawItem)
{
    m_current = m_checked ? m_images[CHECKED] : m_images[NORMAL];
    // Disabled wins over pressed, and pressed over focused. A checked button shows PRESSED while
    // held down and CHECKED when it merely has the focus.
    if (drawItem->itemState & ODS_DISABLED) m_current = m_images[DISABLED];
    else if (drawItem->itemState & ODS_SELECTED) m_current = m_images[PRESSED];
    else if (drawItem->itemState & ODS_FOCUS) m_current = m_checked ? m_images[CHECKED] : m_images[FOCUSED];
    // Without an image nothing is painted, neither background nor focus frame.
    if (!m_current) return;
    PaintClient(drawItem->hDC, PRF_CLIENT);
    if ((drawItem->itemState & ODS_FOCUS) && m_drawFocus) ::DrawFocusRect(drawItem->hDC, &drawItem->rcItem);
}

HRESULT CAFImageButton::PaintClient(HDC dc, LPARAM)
{
    if (!m_current) return 0;
    RECT window;
    GetWindowRect(&window);
    int x = 0, y = 0;
    const int iw = static_cast<int>(m_current->GetWidth()), ih = static_cast<int>(m_current->GetHeight());
    if (m_centre) {
        // Centred in screen coordinates, then moved back to the window's origin: a window from 100
        // to 140 and an image 20 wide give 120 - 10 - 100 = 10.
        x = (window.left + window.right) / 2 - iw / 2 - window.left;
        y = (window.top + window.bottom) / 2 - ih / 2 - window.top;
    }
    Gdiplus::Graphics g(dc);
    if (g.GetLastStatus() != Gdiplus::Ok) return E_FAIL;
    if (m_transparent) {
        PaintParentBackground(this, g);
    } else {
        RECT client;
        GetClientRect(&client);
        Gdiplus::SolidBrush face{Gdiplus::Color(Gdiplus::SysColorToArgb(COLOR_BTNFACE))};
        g.FillRectangle(&face, 0, 0, client.right, client.bottom);
    }
    g.DrawImage(m_current, x, y, iw, ih);
    return 0;
}
