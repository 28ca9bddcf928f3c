/*
 * Reads and writes the parameters of the held engine view, with SetParams and GetParams both
 * passing the record through SanitizeViewParams. The window operations load those parameters into
 * a temporary tvSimpleView, let it edit them and write the result back. FitToBackBuffer first asks
 * the engine for a matching size and then uses the same window operations.
 */
#include "engine/core/client/tvhViewWrapper.h"

#include "engine/core/client/ViewParamsUtilities.h"
#include "engine/core/client/tvSimpleView.h"

namespace tolmvis {

tvhViewWrapper::tvhViewWrapper(const ViewParamsStruct_TYP& record, HRESULT* made)
{
    View_* view = nullptr;
    const HRESULT result = CreateViewFromParams(&record, &view);
    // Takes over the new view's reference without adding one, which would outlive the wrapper. On
    // failure the wrapper stays empty.
    if (SUCCEEDED(result) && view)
        Assign(view, false);
    if (made)
        *made = result;
}

bool tvhViewWrapper::SetParams(const ViewParamsStruct_TYP& record)
{
    // Sanitising a copy leaves the caller's record as it was.
    ViewParamsStruct_TYP copy = record;
    SanitizeViewParams(&copy);
    ViewSetParams(m_handle, &copy);
    return true;
}

bool tvhViewWrapper::GetParams(ViewParamsStruct_TYP* record) const
{
    if (FAILED(ViewGetParams(m_handle, record)))
        return false;
    SanitizeViewParams(record);
    return true;
}

template <class Operation>
bool tvhViewWrapper::ApplyToCamera(Operation operation)
{
    if (!IsValid())
        return false;
    // If the view cannot be read, the camera holds defaults and is not valid. Its setters then
    // answer false, which keeps those defaults from being written to the view.
    tvSimpleView camera(this);
    if (!operation(camera))
        return false;
    return SetParams(*camera.Params());
}

bool tvhViewWrapper::SetWindowHeight(float height)
{
    return ApplyToCamera([&](tvSimpleView& camera) { return camera.SetWindowHeight(height); });
}

bool tvhViewWrapper::SetWindowWidth(float width)
{
    return ApplyToCamera([&](tvSimpleView& camera) { return camera.SetWindowWidth(width); });
}

bool tvhViewWrapper::SetWindowSize(float width, float height)
{
    return ApplyToCamera([&](tvSimpleView& camera) { return camera.SetWindowSize(width, height); });
}

bool tvhViewWrapper::FitWindowAspect(float aspect, bool grow)
{
    return ApplyToCamera([&](tvSimpleView& camera) { return camera.FitWindowAspect(aspect, grow); });
}

bool tvhViewWrapper::FitAspect(BackBuffer_* backBuffer, bool grow, float* width, float* height)
{
    return SUCCEEDED(ViewFitAspect(m_handle, backBuffer, grow ? 1 : 0, width, height));
}

bool tvhViewWrapper::FitToBackBuffer(BackBuffer_* backBuffer, int mode)
{
    ViewParamsStruct_TYP record;
    if (!GetParams(&record))
        return false;
    float width = record.windowRight - record.windowLeft;
    float height = record.windowTop - record.windowBottom;
    // Mode 0 keeps the width and derives the height, and mode 1 does the reverse. Modes 2 and 3
    // let the engine adjust the pair, with grow set only for 2. The window changes only after the
    // engine call has succeeded.
    switch (mode) {
    case 0:
        return SUCCEEDED(ViewWidthToHeight(m_handle, backBuffer, width, &height)) && SetWindowHeight(height);
    case 1:
        return SUCCEEDED(ViewHeightToWidth(m_handle, backBuffer, height, &width)) && SetWindowWidth(width);
    case 2:
    case 3:
        return FitAspect(backBuffer, mode == 2, &width, &height) && SetWindowSize(width, height);
    default:
        return false;
    }
}

}  // namespace tolmvis
