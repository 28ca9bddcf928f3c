// The caption images shared by all dialog containers: made by the first container, released by
// the last.
#pragma once

#include "win32/kernel/Types.h"

namespace Gdiplus {
class Bitmap;
}

class AFContainerImageSet {
public:
    // 39 caption images (IMAGE 3200..3208, 3211..3237, 3242..3244) and the tile (3248).
    static constexpr int kCount = 40;
    // The set, created on first use, with one more reference.
    static AFContainerImageSet* Acquire();
    // Drops a reference; the last one frees the images and the set.
    void Release();

    Gdiplus::Bitmap* const* Images() const { return m_images; }
    Gdiplus::Bitmap* Image(UINT id) const;
    // The background tile (the last image).
    Gdiplus::Bitmap* Tile() const { return m_images[kCount - 1]; }
    // The slot of an image id, -1 when the set does not hold it.
    static int SlotOf(UINT id);

private:
    AFContainerImageSet();
    ~AFContainerImageSet();

    Gdiplus::Bitmap* m_images[kCount] = {};
    bool m_borrowed[kCount] = {};
    int m_references = 0;
};
