// An image together with what it takes to step the frames of an animated image: the image viewer
// asks for the frame delay, sets its timer to it and moves on with NextFrame.
#pragma once

#include "gdiplus/Imaging.h"
#include "win32/kernel/Types.h"

#include <cstdint>

namespace Gdiplus {

class Image;

// What GetAnimationInfo copies out.
struct AnimationInfo {
    uint32_t animated;      // 0 or 1
    uint32_t frameCount;
    uint32_t currentFrame;
    uint32_t frameDelay;    // hundredths of a second
    uint32_t loopCount;
};

class CtlImageWrapper {
public:
    explicit CtlImageWrapper(Image* image = nullptr, bool owned = false);
    CtlImageWrapper(const CtlImageWrapper&) = delete;
    CtlImageWrapper& operator=(const CtlImageWrapper&) = delete;
    virtual ~CtlImageWrapper();

    // Holds another image (the one held is deleted when owned); the same image again changes nothing.
    void SetImage(Image* image, bool owned);
    Image* GetImage() const { return m_image; }

    // A copy of a property item of the held image, checked against the expected type (0 for
    // any). On true the caller frees *item with free().
    bool GetProperty(PROPID id, PropertyItem** item, WORD expectedType);
    // Reads the animation values once per image; answers whether the image is animated.
    bool GetAnimationInfo(AnimationInfo* info);
    bool IsAnimated() { return GetAnimationInfo(nullptr); }
    // The delay of the frames in milliseconds, or the default for a still image or one without
    // a delay of its own.
    int32_t GetFrameDelay(int32_t defaultDelay);
    bool SelectFrame(uint32_t frame);
    // The next frame; past the last one frame 0 when looping, else false (the last frame stays).
    bool NextFrame(bool loop);

private:
    bool m_animated = false;
    uint32_t m_frameCount = 0;
    uint32_t m_currentFrame = 0;
    uint32_t m_frameDelay = 0;
    uint16_t m_loopCount = 0;
    bool m_infoGathered = false;
    Image* m_image;
    bool m_owned;
};

}  // namespace Gdiplus
