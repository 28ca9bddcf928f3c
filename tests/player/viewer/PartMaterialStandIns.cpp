// The project reader sets part materials through two engine functions that the engine does not
// offer yet; these stand in for them over the models' and objects' own operations. When the
// engine defines them the link reports the duplicates and this file goes.
#include "engine/render/Material_.h"
#include "engine/render/Model_.h"
#include "engine/render/Object_.h"
#include "projectfile/engine/PartMaterials.h"

HRESULT ModelSetPartMaterial(Model_* model, UINT part, Material_* material)
{
    if (!model)
        return E_INVALIDARG;
    if (part >= model->m_partCount)
        return E_FAIL;
    if (!material) {
        Material_*& slot = model->m_parts[part].material;
        if (slot)
            slot->Release();
        slot = nullptr;
        return S_OK;
    }
    return model->ApplyPartMaterial(material, part);
}

HRESULT ObjectSetPartMaterial(Object_* object, UINT part, Material_* material)
{
    if (!object || !material)
        return E_INVALIDARG;
    return object->ApplyPartMaterial(material, part);
}
