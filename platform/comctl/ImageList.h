// Image lists: equally sized images with masks, alpha, overlays, and the drawing rules of the
// ILD_ styles. The ImageList_ functions of CommCtrl.h work on this class.
#pragma once

#include "comctl/CommCtrl.h"

#include <array>
#include <vector>

namespace korvelin::comctl {

class ImageList {
public:
    // One image: straight-alpha 0xAARRGGBB pixels, top-down, and one mask byte per pixel
    // (1 = transparent; only lists made with ILC_MASK have masks).
    struct Image {
        std::vector<uint32_t> argb;
        std::vector<uint8_t> mask;
    };

    ImageList(int cx, int cy, UINT flags, int grow);
    ~ImageList();
    ImageList(const ImageList&) = delete;
    ImageList& operator=(const ImageList&) = delete;

    // A live list or null: handles of destroyed lists are refused.
    static ImageList* FromHandle(HIMAGELIST himl);
    HIMAGELIST handle() { return reinterpret_cast<HIMAGELIST>(this); }

    int width() const { return cx_; }
    int height() const { return cy_; }
    UINT flags() const { return flags_; }
    bool hasMask() const { return (flags_ & ILC_MASK) != 0; }
    int count() const { return static_cast<int>(images_.size()); }
    const Image* image(int index) const;
    COLORREF background() const { return background_; }
    COLORREF setBackground(COLORREF colour);

    int add(Image image);
    bool replace(int index, Image image);
    bool remove(int index);  // -1 removes all
    bool setCount(int count);
    bool resize(int cx, int cy);  // removes every image
    bool setOverlay(int image, int overlay);
    int overlayImage(int overlay) const;  // image of overlay 1..15, -1 when none
    bool copy(int dst, int src, bool swap);
    ImageList* duplicate() const;

    // Images cut from a bitmap of several images side by side.
    int addBitmap(HBITMAP image, HBITMAP mask, bool byColour, COLORREF maskColour);
    Image fromIcon(HICON icon) const;

    // The pixels the style draws (ILD_ rules, overlay included): straight alpha, cx by cy.
    std::vector<uint32_t> render(int index, COLORREF background, COLORREF foreground, UINT style) const;
    bool draw(int index, HDC dc, int x, int y, int dx, int dy, COLORREF background, COLORREF foreground, UINT style) const;

    // Strip bitmaps of all images for ImageList_GetImageInfo; owned by the list.
    bool imageInfo(int index, IMAGEINFO* info);

private:
    Image blank() const;
    void releaseInfoBitmaps();

    int cx_, cy_;
    UINT flags_;
    int grow_;
    COLORREF background_ = CLR_NONE;
    std::vector<Image> images_;
    std::array<int, 15> overlays_;
    HBITMAP infoImage_ = nullptr;
    HBITMAP infoMask_ = nullptr;
};

// Paints straight-alpha pixels onto a DC at (x, y), clipped to dx by dy.
void PaintPixels(HDC dc, const std::vector<uint32_t>& argb, int width, int height, int x, int y, int dx, int dy);

}  // namespace korvelin::comctl
