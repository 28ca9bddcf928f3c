// The wrapper of a view handle, with the window operations the scene drawers use to fit a view to
// a back buffer or to one tile of a picture.
#pragma once

#include "engine/core/BackBuffer_.h"
#include "engine/core/View_.h"
#include "engine/core/client/tvhClassTemplate.h"

namespace tolmvis {

typedef tvhClassTemplate<View_*, ViewAddRef, ReleaseView> tvhViewTemplate;

class tvhViewWrapper : public tvhViewTemplate {
public:
    tvhViewWrapper() = default;
    explicit tvhViewWrapper(View_* view, bool addRef = true) : tvhViewTemplate(view, addRef) {}
    // A new view of the record; the wrapper stays empty when it cannot be made (*made, when given,
    // says why: E_OUTOFMEMORY where memory ran short).
    explicit tvhViewWrapper(const ViewParamsStruct_TYP& record, HRESULT* made = nullptr);

    // Sets a sanitised copy of the record on the view; true.
    bool SetParams(const ViewParamsStruct_TYP& record);
    // The view's record, sanitised; false when it cannot be read.
    bool GetParams(ViewParamsStruct_TYP* record) const;

    // The camera model's window operations applied to the view's record; false when empty.
    bool SetWindowHeight(float height);
    bool SetWindowWidth(float width);
    bool SetWindowSize(float width, float height);
    bool FitWindowAspect(float aspect, bool grow);
    // Adapts width or height to the back buffer's aspect (see ViewFitAspect).
    bool FitAspect(BackBuffer_* backBuffer, bool grow, float* width, float* height);
    // Fits the window to the back buffer's aspect: 0 keeps the width, 1 the height, 2 grows and 3
    // shrinks the window.
    bool FitToBackBuffer(BackBuffer_* backBuffer, int mode);

private:
    template <class Operation>
    bool ApplyToCamera(Operation operation);
};

}  // namespace tolmvis
