// Renders a scene into a GDI+ bitmap of any size: in one piece through a hidden window of the
// picture's size, or tile by tile when the picture is larger than the primary device's back
// buffer, optionally supersampled, with a progress callback that can cancel. The pictures leave the
// device through the render pass's read-back hook.
#pragma once

#include "engine/core/client/CTVSceneDrawer.h"

#include <cstdint>

namespace Gdiplus {
class Bitmap;
class Graphics;
class RectF;
}  // namespace Gdiplus

namespace tolmvis {

// Takes the progress (0 to 1); false cancels.
typedef bool (*SceneProgressCallback)(float progress);

class CTVSceneToBitmap : public CTVSceneDrawer {
public:
    // The target bitmap (not owned) may be null: RenderToBitmap then draws into the caller's
    // graphics.
    CTVSceneToBitmap(ITVSceneDrawerUser* user, const RenderParamsStruct_TYP& params, Gdiplus::Bitmap* target,
                     SceneProgressCallback progress);
    ~CTVSceneToBitmap() override;

    // Renders the picture; with no target bitmap into the graphics over the rectangle's size. A
    // sub-rectangle restricts a tiled render to the tiles it touches. False when cancelled or when
    // nothing could be rendered.
    virtual bool RenderToBitmap(Gdiplus::Graphics* graphics, const Gdiplus::RectF* rectangle,
                                const Gdiplus::RectF* subRectangle);
    // Renders at the factor times the target's size (plus a 2-pixel border) and scales down.
    virtual bool BeginSupersampling(int factor);
    virtual bool IsCancelled() { return m_cancelled != 0; }

    float Progress() const { return m_progress; }

private:
    friend class CTVSceneDrawer;

    void RenderSingle(int width, int height);
    void RenderTiled(int width, int height, int maxWidth, int maxHeight, const Gdiplus::RectF* subRectangle);
    // Reports the progress; a false answer cancels.
    bool Report();
    BOOL DrawReadBack(const ReadBackInfo& info);

    Gdiplus::Graphics* m_targetGraphics;
    Gdiplus::Graphics* m_supersamplingGraphics;
    Gdiplus::Bitmap* m_supersamplingBitmap;
    Gdiplus::Bitmap* m_target;
    int32_t m_tileX;
    int32_t m_tileY;
    SceneProgressCallback m_progressCallback;
    float m_progress;
    float m_progressStep;
    uint8_t m_cancelled;
};

}  // namespace tolmvis
