/*
 * Implements the reference count and the factories; thumbnails and clones both go through Create,
 * so a null picture gives a null result and not an empty wrapper.
 */
#include "framework/views/CNodeImage.h"

#include "gdiplus/Gdiplus.h"

CNodeImage* CNodeImage::Create(Gdiplus::Image* image)
{
    return image ? new CNodeImage(image) : nullptr;
}

CNodeImage* CNodeImage::CreateThumbnail(Gdiplus::Image* image, unsigned width, unsigned height)
{
    if (!image) return nullptr;
    // The source image stays with the caller; the wrapper takes over the new thumbnail.
    return Create(image->GetThumbnailImage(width, height));
}

CNodeImage::~CNodeImage() { delete m_image; }

CNodeImage* CNodeImage::Clone() const
{
    return Create(m_image->Clone());
}

unsigned long CNodeImage::AddRef() { return ++m_count; }

unsigned long CNodeImage::Release()
{
    // The count is kept in a local because the member is gone after the delete.
    unsigned long left = --m_count;
    if (left == 0) delete this;
    return left;
}

void ReleaseNodeImage(CNodeImage*& image)
{
    if (image) image->Release();
    image = nullptr;
}
