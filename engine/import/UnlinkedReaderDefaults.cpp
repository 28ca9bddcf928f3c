// Answers for the readers of ModelFileReaders.h while their components are not linked in. They
// are weak: a component's own definitions replace them, and each default goes when its component
// arrives (a weak definition already in the link keeps the linker from fetching a later one).
#include "engine/import/ModelFileReaders.h"

__attribute__((weak)) HRESULT CreateAnimationFromBlob(const void*, uint32_t, Animation_** out, uint32_t* outSize)
{
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    if (outSize)
        *outSize = 0;
    return E_FAIL;
}

__attribute__((weak)) bool CreateAnimationFromEmbeddedBlock(const void*, uint32_t, Animation_** out)
{
    if (out)
        *out = nullptr;
    return false;
}

__attribute__((weak)) bool Import3DS(const void*, uint32_t, Scene3DS*)
{
    return false;
}

__attribute__((weak)) HRESULT Build3DSModel(Scene3DS*, bool, LoadRecord*, Model_** model)
{
    if (model)
        *model = nullptr;
    return E_FAIL;
}

__attribute__((weak)) void Free3DSScene(Scene3DS* scene)
{
    if (scene)
        *scene = Scene3DS();
}

__attribute__((weak)) HRESULT LoadO2cModel(const void*, uint32_t, bool, LoadRecord*, Model_** model)
{
    if (model)
        *model = nullptr;
    return S_OK;
}

__attribute__((weak)) HRESULT LoadAcoModel(const void*, uint32_t, bool, LoadRecord*, Model_** model)
{
    if (model)
        *model = nullptr;
    return S_OK;
}

__attribute__((weak)) HRESULT BuildModelFromObjectPayload(const void*, uint32_t, const char*, uint32_t,
                                                          const uint8_t*, const ObjectChunkEntry*, uint32_t, bool,
                                                          LoadRecord*, Model_** model)
{
    if (model)
        *model = nullptr;
    return S_OK;
}
