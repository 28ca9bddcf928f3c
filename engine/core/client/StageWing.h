// Stage wings: 2D backdrops, each a picture on a flat quad laid out relative to the view window
// like a theatre flat behind or in front of the scene. Wings are counted objects; the render pass
// draws the wings of the list in its render record, the layer behind the scene right after the
// background and the layer in front after every object.
#pragma once

#include "engine/render/RenderStageWings.h"
#include "d3dx8/D3DX8Math.h"
#include "engine/core/client/StageWingDesc.h"
#include "engine/core/ShortageRetry.h"
#include "engine/core/client/StageWingPlacement.h"
#include "engine/core/tolmVector.h"
#include "win32/kernel/Types.h"

#include <cstdint>

class BackBufferPart_;
class Material_;
class Model_;
class Texture_;
class View_;
struct PassState;
struct RenderParamsStruct_TYP;

namespace tolmVisEx {

class ItvxInterface {
public:
    virtual long AddRef() = 0;
    // At zero the object destroys itself.
    virtual long Release() = 0;

protected:
    ~ItvxInterface() = default;
};

class ItvxStageWing : public ItvxInterface {
public:
    virtual const StageWingPlacement* GetPlacement() = 0;
    // False, and nothing changed, when the placement equals the wing's.
    virtual bool SetPlacement(const StageWingPlacement& placement) = 0;
    virtual const StageWingDesc* GetDescriptor() = 0;
    // False when the descriptor equals the wing's. A new picture name loads the picture at once.
    virtual bool SetDescriptor(const StageWingDesc& descriptor) = 0;
    // The picture, loaded by name on the first call. A load that memory ran short for is tried
    // again on a later call, after more calls the longer the shortage lasts; any other failed load
    // is not tried again until the name or the texture changes. No reference is added.
    virtual Texture_* GetTexture() = 0;
    virtual void SetTexture(Texture_* texture) = 0;
    // The wing's rectangle in the view window's coordinates for the part's viewport, or for a
    // viewport rectangle in pixels. False without a view, part or picture, or when the wing
    // cannot be laid out.
    virtual bool GetScreenRect(View_* view, const BackBufferPart_* part, D3DXVECTOR2* min, D3DXVECTOR2* max) = 0;
    virtual bool GetScreenRectInViewport(View_* view, const RECT& viewport, D3DXVECTOR2* min, D3DXVECTOR2* max) = 0;
    virtual ~ItvxStageWing() = default;
    virtual void Destroy() = 0;
};

// Reference counting for an interface of the extensions; objects start at 0 and their creator
// adds the first reference.
template <class Interface>
class CtvxInterface : public Interface {
public:
    long AddRef() override { return ++m_refCount; }
    long Release() override
    {
        const long left = --m_refCount;
        if (left == 0)
            this->Destroy();
        return left;
    }
    void Destroy() override { delete this; }

protected:
    int32_t m_refCount = 0;
};

class CtvxStageWing final : public CtvxInterface<ItvxStageWing> {
public:
    CtvxStageWing(const StageWingDesc& descriptor, const StageWingPlacement& placement);
    CtvxStageWing(const CtvxStageWing&) = delete;
    CtvxStageWing& operator=(const CtvxStageWing&) = delete;
    ~CtvxStageWing() override;

    const StageWingPlacement* GetPlacement() override { return &m_placement; }
    bool SetPlacement(const StageWingPlacement& placement) override;
    const StageWingDesc* GetDescriptor() override { return &m_descriptor; }
    bool SetDescriptor(const StageWingDesc& descriptor) override;
    Texture_* GetTexture() override;
    void SetTexture(Texture_* texture) override;
    bool GetScreenRect(View_* view, const BackBufferPart_* part, D3DXVECTOR2* min, D3DXVECTOR2* max) override;
    bool GetScreenRectInViewport(View_* view, const RECT& viewport, D3DXVECTOR2* min, D3DXVECTOR2* max) override;

    // Draws the wing into the part, inside a render pass; E_OUTOFMEMORY, with the wing not drawn,
    // where memory ran short for its material, model, view or object.
    HRESULT Render(View_* view, BackBufferPart_* part, const RenderParamsStruct_TYP* params, const PassState* pass);

    // Made on first use; null where it could not be made (status, if given, tells why:
    // E_OUTOFMEMORY where memory ran short).
    Material_* GetMaterial();
    Model_* GetModel(HRESULT* status = nullptr);

    int32_t GetRefCount() const { return m_refCount; }

private:
    // Loads the descriptor's picture unless it is there, was looked for or waits for its next try.
    void LoadPicture();
    // A new picture or texture: the next use loads at once.
    void ForgetPictureLoad();

    StageWingDesc m_descriptor;
    StageWingPlacement m_placement;
    Texture_* m_texture = nullptr;
    Material_* m_material = nullptr;
    Model_* m_model = nullptr;
    uint8_t m_loadAttempted = 0;
    ShortageRetry m_pictureRetry;  // the uses at which a picture memory ran short for is tried again
};

}  // namespace tolmVisEx

// A new wing with copies of both records, without picture, material or model, at reference count 0.
tolmVisEx::ItvxStageWing* CreateStageWing(const StageWingDesc& descriptor, const StageWingPlacement& placement);

