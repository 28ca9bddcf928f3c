// Answers for the readers of ModelFileReaders.h while their components are not linked in: their
// own definitions replace these.
#include "engine/import/ModelFileReaders.h"

// Being weak, this definition gives way at link time to an ordinary one with the same signature,
// with no duplicate-symbol error. The animation pointer is required here, while blobSize may be
// null.
__attribute__((weak)) HRESULT CreateAnimationFromBlob(const void*, uint32_t, Animation_** animation, uint32_t* blobSize)
{
    if (!animation)
        return E_INVALIDARG;
    *animation = nullptr;
    if (blobSize)
        *blobSize = 0;
    return E_FAIL;
}

__attribute__((weak)) bool CreateAnimationFromEmbeddedBlock(const void*, uint32_t, Animation_** animation)
{
    if (animation)
        *animation = nullptr;
    return false;
}

// The false answer comes with a null scene, so a caller never meets an uninitialised pointer.
__attribute__((weak)) bool Import3DS(const void*, uint32_t, Parsed3DSScene** scene)
{
    if (scene)
        *scene = nullptr;
    return false;
}

__attribute__((weak)) HRESULT Build3DSModel(Parsed3DSScene*, bool, LoadRecord*, Model_** model)
{
    if (model)
        *model = nullptr;
    return E_FAIL;
}

// Clears the caller's pointer and frees nothing, because the Import3DS above hands out no scene to
// release.
__attribute__((weak)) void Free3DSScene(Parsed3DSScene** scene)
{
    if (scene)
        *scene = nullptr;
}

__attribute__((weak)) HRESULT LoadO2cModel(const void*, uint32_t, bool, LoadRecord*, Model_** model)
{
    if (model)
        *model = nullptr;
    // S_OK with a null model is how these readers reject data, so the result alone does not tell a
    // caller that it has a model.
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
