// CAFImageButton: an owner-drawn button painted from GDI+ bitmaps, one per state (normal,
// disabled, focused, pressed, checked).
#pragma once

#include "framework/dialogs/CAFButton.h"

namespace Gdiplus {
class Bitmap;
}

class CAFImageButton : public CAFButton {
    DECLARE_DYNAMIC(CAFImageButton)
public:
    CAFImageButton() = default;
    ~CAFImageButton() override;

    // Takes the images (the previous ones are freed); a missing one, except the normal image,
    // becomes a copy of the normal image.
    void SetImages(Gdiplus::Bitmap* normal, Gdiplus::Bitmap* pressed = nullptr, Gdiplus::Bitmap* disabled = nullptr,
                   Gdiplus::Bitmap* focused = nullptr, Gdiplus::Bitmap* checked = nullptr);
    virtual void SetChecked(bool checked);

    void DrawItem(LPDRAWITEMSTRUCT drawItem) override;
    // Draws the current image over the parent's background (transparent) or the button face.
    HRESULT PaintClient(HDC dc, LPARAM flags) override;

    void SetTransparent(bool on) { m_transparent = on ? 1 : 0; }
    void SetCentred(bool on) { m_centre = on ? 1 : 0; }
    void SetDrawFocus(bool on) { m_drawFocus = on ? 1 : 0; }
    bool IsChecked() const { return m_checked != 0; }
    Gdiplus::Bitmap* GetCurrentImage() const { return m_current; }
    Gdiplus::Bitmap* GetImage(int index) const { return m_images[index]; }

    // Indexes of GetImage.
    enum { NORMAL = 0, DISABLED = 1, FOCUSED = 2, PRESSED = 3, CHECKED = 4 };

protected:
    afx_msg LRESULT OnIAmAnImageButton(WPARAM, LPARAM) { return 42; }

    Gdiplus::Bitmap* m_images[5] = {};
    Gdiplus::Bitmap* m_current = nullptr;
    BYTE m_checked = 0;
    BYTE m_transparent = 0;
    BYTE m_centre = 0;
    BYTE m_drawFocus = 1;

    DECLARE_MESSAGE_MAP()
};
