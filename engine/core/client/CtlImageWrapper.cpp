/*
 * Steps through the frames of a GDI+ image along its time dimension. GetAnimationInfo reads the
 * frame count, delay and loop count on the first query and keeps them; the other frame methods
 * reach it through IsAnimated, so callers need no loading step of their own. SetImage marks the
 * kept values as unread, and the next query gathers them from the new image.
 */
#include "engine/core/client/CtlImageWrapper.h"

#include "gdiplus/GdiplusFlat.h"
#include "gdiplus/Image.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace Gdiplus {

CtlImageWrapper::CtlImageWrapper(Image* image, bool owned) : m_image(image), m_owned(owned) {}

CtlImageWrapper::~CtlImageWrapper()
{
    if (m_owned)
        delete m_image;
}

void CtlImageWrapper::SetImage(Image* image, bool owned)
{
    // Without this test, passing the held image again would delete an owned image and then store
    // the dangling pointer.
    if (image == m_image)
        return;
    if (m_owned)
        delete m_image;
    m_image = image;
    m_owned = owned;
    m_infoGathered = false;
    m_animated = false;
    m_frameDelay = 0;
    m_loopCount = 0;
}

bool CtlImageWrapper::GetProperty(PROPID id, PropertyItem** item, WORD expectedType)
{
    if (!m_image || !item)
        return false;
    UINT size = 0;
    if (DllExports::GdipGetPropertyItemSize(m_image, id, &size) != Ok)
        size = 0;
    // The item and the data its value pointer refers to share this one block, so a single free()
    // releases both.
    auto* buffer = static_cast<PropertyItem*>(std::malloc(size ? size : 16));
    if (!buffer)
        return false;
    *item = buffer;
    // An item of another type counts as absent: the block is freed and the pointer nulled, so on
    // false the caller has nothing to free.
    if (DllExports::GdipGetPropertyItem(m_image, id, size, buffer) != Ok ||
        (expectedType != 0 && buffer->type != expectedType)) {
        std::free(buffer);
        *item = nullptr;
        return false;
    }
    return true;
}

bool CtlImageWrapper::GetAnimationInfo(AnimationInfo* info)
{
    if (!m_image)
        return false;
    if (!m_infoGathered) {
        UINT count = 0;
        DllExports::GdipImageGetFrameDimensionsCount(m_image, &count);
        std::vector<GUID> dimensions(count);
        if (count && DllExports::GdipImageGetFrameDimensionsList(m_image, dimensions.data(), count) != Ok)
            dimensions.clear();
        for (const GUID& dimension : dimensions) {
            // Other dimensions, such as the pages of a TIFF, do not make an image animated.
            if (dimension != FrameDimensionTime)
                continue;
            UINT frames = 0;
            DllExports::GdipImageGetFrameCount(m_image, &FrameDimensionTime, &frames);
            m_frameCount = frames;
            // A time dimension with a single frame still counts as a still image.
            if (frames > 1) {
                m_animated = true;
                m_currentFrame = 0;
            }
            break;
        }
        if (m_animated) {
            // The values are read only when the item holds them.
            PropertyItem* item = nullptr;
            // GDI+ keeps one delay per frame in this item; only the first is read and it serves
            // for all frames.
            if (GetProperty(PropertyTagFrameDelay, &item, PropertyTagTypeLong)) {
                if (item->length >= 4 && item->value) {
                    int32_t delay;
                    std::memcpy(&delay, item->value, 4);
                    m_frameDelay = static_cast<uint32_t>(delay);
                }
                std::free(item);
            }
            if (GetProperty(PropertyTagLoopCount, &item, PropertyTagTypeShort)) {
                if (item->length >= 2 && item->value)
                    std::memcpy(&m_loopCount, item->value, 2);
                std::free(item);
            }
        }
        // Set even when nothing was found, so a still image is not searched again on each query.
        m_infoGathered = true;
    }
    if (info) {
        info->animated = m_animated ? 1 : 0;
        info->frameCount = m_frameCount;
        info->currentFrame = m_currentFrame;
        info->frameDelay = m_frameDelay;
        info->loopCount = m_loopCount;
    }
    return m_animated;
}

int32_t CtlImageWrapper::GetFrameDelay(int32_t defaultDelay)
{
    if (!IsAnimated() || m_frameDelay == 0)
        return defaultDelay;
    // Hundredths of a second become milliseconds: a stored 10 gives 100.
    return static_cast<int32_t>(m_frameDelay * 10);
}

bool CtlImageWrapper::SelectFrame(uint32_t frame)
{
    // IsAnimated must run first, because it fills the m_frameCount that the range test uses.
    if (!IsAnimated() || frame >= m_frameCount)
        return false;
    DllExports::GdipImageSelectActiveFrame(m_image, &FrameDimensionTime, frame);
    m_currentFrame = frame;
    return true;
}

bool CtlImageWrapper::NextFrame(bool loop)
{
    if (!IsAnimated())
        return false;
    // With 5 frames, frame 3 leads to 4; from 4 the next would be 5, so only looping goes on, at
    // frame 0.
    const uint32_t next = m_currentFrame + 1;
    if (next < m_frameCount)
        return SelectFrame(next);
    return loop && SelectFrame(0);
}

}  // namespace Gdiplus
