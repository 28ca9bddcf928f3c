// The model references the viewer takes (of an object's model, of a loaded model file) go back
// through the model's own count.
#pragma once

#include "engine/render/Model_.h"

inline void ReleaseModelReference(Model_*& model)
{
    if (model)
        model->Release();
    model = nullptr;
}
