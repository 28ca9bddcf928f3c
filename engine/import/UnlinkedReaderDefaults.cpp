// Answers for the o2c, ACO/LMO and object-payload readers while their component is not linked in:
// no model, with result 0. They are weak, and they go when the component arrives (a weak
// definition already in the link keeps the linker from fetching a later one).
#include "engine/import/ModelFileReaders.h"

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
