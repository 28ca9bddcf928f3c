/*
 * Empties a pick's result so that it can be filled again without losing the material reference it
 * holds; the destructor relies on it.
 */
#include "player/viewer/PickResult.h"

#include "engine/core/MaterialFunctions.h"

PickResult::~PickResult() { Clear(); }

void PickResult::Clear()
{
    if (material)
        ReleaseMaterial(&material);
    material = nullptr;
    hit = 0;
    objectIndex = partIndex = faceIndex = partId = 0;
    faceCoordinates[0] = faceCoordinates[1] = 0.0f;
    textureCoordinates[0] = textureCoordinates[1] = 0.0f;
    point = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    object = nullptr;
}
