// CNodeImage: the picture of a node as the node interfaces hand it around, a counted wrapper of
// a GDI+ image. Whoever gets one from the data source gives it back there (ReleaseImage);
// whoever makes one releases it.
#pragma once

namespace Gdiplus {
class Image;
}

class CNodeImage {
public:
    // Takes the image over; the object starts with one reference. Null for a null image.
    static CNodeImage* Create(Gdiplus::Image* image);
    // A thumbnail of the given size (the picture scaled to fill it), with one reference; null
    // when the image cannot be scaled.
    static CNodeImage* CreateThumbnail(Gdiplus::Image* image, unsigned width, unsigned height);

    CNodeImage(const CNodeImage&) = delete;
    CNodeImage& operator=(const CNodeImage&) = delete;

    // A new object over a copy of the picture, with one reference; null when copying fails.
    virtual CNodeImage* Clone() const;
    virtual unsigned long AddRef();
    virtual unsigned long Release();

    Gdiplus::Image* GetImage() const { return m_image; }

protected:
    explicit CNodeImage(Gdiplus::Image* image) : m_image(image) {}
    virtual ~CNodeImage();

private:
    Gdiplus::Image* m_image;
    unsigned long m_count = 1;
};

// Releases the picture and clears the pointer.
void ReleaseNodeImage(CNodeImage*& image);
