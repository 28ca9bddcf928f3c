// Test doubles for the engine services the codec calls that the engine does not offer yet. They
// are weak: the engine's own definitions take their place as soon as they are linked. Models come
// from blobs through the engine's model constructor; backgrounds, fogs, stage wings and
// animations are small records that keep what the codec gives them, so that tests can see it.
#include "EngineStandIns.h"

#include "projectfile/engine/AnimationBlob.h"
#include "projectfile/engine/BackG_.h"
#include "projectfile/engine/CreateModelFromBlob.h"
#include "projectfile/engine/Fog_.h"
#include "projectfile/engine/ModelTaggedBlocks.h"
#include "projectfile/engine/PartMaterials.h"
#include "projectfile/engine/StageWing.h"

#include "engine/core/IP3DMatBlobReplaceName.h"
#include "engine/core/Texture_.h"
#include "engine/import/GeometryContainer.h"
#include "engine/render/Material_.h"
#include "engine/render/Model_.h"
#include "engine/render/Object_.h"
#include "engine/render/Texture_.h"

#include <cstdlib>
#include <cstring>
#include <map>

// Gives the codec working engine calls for animations, fogs, backgrounds, stage wings, materials
// and model blobs. The opaque engine pointers for animations, fogs and backgrounds really point to
// the Fake records and are cast back on every call, so only pointers made by these functions may
// be passed in. Those records count references: a getter that hands one out adds a reference, and
// the matching release call drops it and deletes the record at zero. Two pieces of shared state
// sit behind this, the map from model to animation and the count of live records. The save
// functions write small tagged blobs that the load functions check and read back.
#define STAND_IN __attribute__((weak))

namespace projectfiletest {

// Each entry owns one reference to its animation, so entries must be added and removed through
// ModelSetAnimation or ForgetModelAnimations to keep the counts right.
std::map<Model_*, FakeAnimation*>& ModelAnimations()
{
    static std::map<Model_*, FakeAnimation*> animations;
    return animations;
}

// Goes up in the constructor and down in the destructor of every fake fog, background, animation
// and stage wing. A test can compare it before and after to find a record that was not released.
int& LiveStandIns()
{
    static int live = 0;
    return live;
}

}  // namespace projectfiletest

using namespace projectfiletest;

namespace {

uint32_t U32(const uint8_t* p)
{
    // Reads the low byte first, so 08 00 00 00 gives 8. The top byte is cast before its shift
    // because a promoted int would run into the sign bit for values from 0x80 up.
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}

void Put(std::vector<uint8_t>& out, const void* data, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    out.insert(out.end(), bytes, bytes + size);
}

void PutU32(std::vector<uint8_t>& out, uint32_t value)
{
    // Low byte first, to match U32: 0x01020304 is stored as 04 03 02 01.
    const uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    Put(out, b, 4);
}

FakeAnimation* AsFake(Animation_* animation)
{
    return reinterpret_cast<FakeAnimation*>(animation);
}

// The count starts at zero, so whoever creates a wing must call AddRef before anything calls
// Release. The descriptor and placement are copies, and the getters return pointers into the wing
// that are valid only while it lives.
class FakeStageWing final : public tolmVisEx::ItvxStageWing {
public:
    FakeStageWing(const StageWingDesc& desc, const StageWingPlacement& placement) : m_desc(desc), m_placement(placement)
    {
        ++LiveStandIns();
    }
    ~FakeStageWing() override
    {
        if (m_texture)
            ReleaseTexture(&m_texture);
        --LiveStandIns();
    }
    long AddRef() override { return ++m_refs; }
    long Release() override
    {
        // The new count is kept in a local because the members are gone once the wing has deleted
        // itself.
        const long refs = --m_refs;
        if (refs == 0)
            delete this;
        return refs;
    }
    StageWingPlacement* GetPlacement() override { return &m_placement; }
    bool SetPlacement(const StageWingPlacement& placement) override
    {
        m_placement = placement;
        return true;
    }
    StageWingDesc* GetDescriptor() override { return &m_desc; }
    bool SetDescriptor(const StageWingDesc& desc) override
    {
        m_desc = desc;
        return true;
    }
    // Loads the image on the first call and keeps it. The wing owns the texture and adds no
    // reference for the caller, who must not release the returned pointer.
    Texture_* GetTexture() override
    {
        // m_tried remembers a failed load, so a missing image is asked for once and later calls
        // return null straight away.
        if (!m_texture && !m_tried) {
            m_tried = true;
            if (LoadTexture(m_desc.imageName.c_str(), nullptr, &m_texture) < 0)
                m_texture = nullptr;
        }
        return m_texture;
    }

private:
    long m_refs = 0;
    StageWingDesc m_desc;
    StageWingPlacement m_placement;
    Texture_* m_texture = nullptr;
    bool m_tried = false;
};

}  // namespace

// The geometry reader under the parameter types the model constructor declares it with.
HRESULT ReadModelGeometryBlob(uint32_t maxVersion, const void* data, uint32_t size, DWORD meshOptions,
                              IDirect3DDevice8* device, uint32_t* partCount, ID3DXMesh*** meshes, uint32_t* meshCount,
                              uint8_t blobOptionBytes[4], float* blobOptionValue, uint32_t* lightCount,
                              ModelLightRecord** lights, uint8_t* blobOptionByte, std::vector<int32_t>* sourceIds,
                              float* creaseAngle);
// Adapts between two overloads that differ in the types of blobOptionValue and sourceIds. The
// inner call passes a uint32_t pointer and a PartSourceIds vector, which is what selects the other
// overload; with the types of this signature the function would call itself without end.
STAND_IN HRESULT ReadModelGeometryBlob(uint32_t maxVersion, const void* data, uint32_t size, DWORD meshOptions,
                                       IDirect3DDevice8* device, uint32_t* partCount, ID3DXMesh*** meshes,
                                       uint32_t* meshCount, uint8_t blobOptionBytes[4], float* blobOptionValue,
                                       uint32_t* lightCount, ModelLightRecord** lights, uint8_t* blobOptionByte,
                                       std::vector<int32_t>* sourceIds, float* creaseAngle)
{
    uint32_t valueBits = 0;
    std::vector<PartSourceIds> ids;
    const HRESULT hr = ReadModelGeometryBlob(maxVersion, data, size, meshOptions, device, partCount, meshes,
                                             meshCount, blobOptionBytes, &valueBits, lightCount, lights,
                                             blobOptionByte, sourceIds ? &ids : nullptr, creaseAngle);
    // The value arrives as raw bits and must be copied, not converted: 0x3F800000 has to become
    // 1.0f, not 1065353216.0f.
    if (blobOptionValue)
        std::memcpy(blobOptionValue, &valueBits, 4);
    // Joins the ids of all parts into one list in part order. Parts with ids {1, 2} and {3} would
    // come out as 1, 2, 3, with the borders between parts lost.
    if (sourceIds) {
        sourceIds->clear();
        for (const PartSourceIds& part : ids)
            sourceIds->insert(sourceIds->end(), part.begin(), part.end());
    }
    return hr;
}

// The model constructor does the reading and reports through status. *model is set even when
// status is a failure, so the caller has a model to release in that case too.
STAND_IN HRESULT CreateModelFromBlob(const void* data, uint32_t size, BOOL noSplit, Animation_* animation,
                                     Model_** model)
{
    if (!data || !size || !model)
        return E_INVALIDARG;
    HRESULT status = S_OK;
    *model = new Model_(noSplit != FALSE, data, size, animation, nullptr, &status);
    return status;
}

// Hands out the model's own array without copying it. The pointer must not be freed and goes stale
// once m_taggedBlocks changes; a model without blocks gives null and a count of 0.
STAND_IN HRESULT ModelGetTaggedBlocks(Model_* model, ModelTaggedBlock** blocks, uint32_t* count)
{
    if (!model || !blocks)
        return E_INVALIDARG;
    *blocks = nullptr;
    if (!count)
        return E_INVALIDARG;
    *count = uint32_t(model->m_taggedBlocks.size());
    *blocks = model->m_taggedBlocks.empty() ? nullptr : model->m_taggedBlocks.data();
    return S_OK;
}

STAND_IN HRESULT ModelAddTaggedBlock(Model_* model, const ModelTaggedBlock* block)
{
    if (!model || !block)
        return E_INVALIDARG;
    // Tag 20 carries an animation and is kept in the animation map rather than as extra data. An
    // empty block with this tag succeeds and leaves the model's present animation in place.
    if (block->tag != 20) {
        model->SetExtraData(block->tag, block->data, block->size);
        return S_OK;
    }
    if (block->size && block->data) {
        auto* animation = new FakeAnimation;
        const auto* bytes = static_cast<const uint8_t*>(block->data);
        animation->bytes.assign(bytes, bytes + block->size);
        animation->embedded = true;
        ModelSetAnimation(model, reinterpret_cast<Animation_*>(animation));
        Animation_* own = reinterpret_cast<Animation_*>(animation);
        // ModelSetAnimation has taken the model's reference, so the one from creation is dropped
        // here and the model becomes the only owner.
        ReleaseAnimation(&own);
    }
    return S_OK;
}

// A stand-in animation blob: "TLAN", u32 total size, then the bytes.
STAND_IN HRESULT CreateAnimationFromBlob(const void* data, uint32_t size, Animation_** animation, uint32_t* consumed)
{
    if (!animation)
        return E_INVALIDARG;
    *animation = nullptr;
    const auto* bytes = static_cast<const uint8_t*>(data);
    // The size test comes first so that the tag and length are read only when 8 bytes exist. The
    // length counts those 8 bytes, so anything below 8 is refused, as is a length beyond the data.
    // Extra bytes after the blob are allowed.
    if (!bytes || size < 8 || std::memcmp(bytes, "TLAN", 4) != 0 || U32(bytes + 4) < 8 || U32(bytes + 4) > size)
        return E_FAIL;
    auto* fake = new FakeAnimation;
    fake->bytes.assign(bytes + 8, bytes + U32(bytes + 4));
    // Tells the caller where the next data starts: a length field of 11 means 3 bytes of content
    // and 11 consumed.
    if (consumed)
        *consumed = U32(bytes + 4);
    *animation = reinterpret_cast<Animation_*>(fake);
    return S_OK;
}

// Writes the form that CreateAnimationFromBlob reads, with the 8-byte head included in the length.
// The block comes from malloc and belongs to the caller. The embedded mark is not part of the
// blob.
STAND_IN HRESULT AnimationSaveToBlob(Animation_* animation, uint8_t** blob, uint32_t* size)
{
    if (!animation || !blob || !size)
        return E_INVALIDARG;
    std::vector<uint8_t> out = {'T', 'L', 'A', 'N'};
    PutU32(out, uint32_t(8 + AsFake(animation)->bytes.size()));
    Put(out, AsFake(animation)->bytes.data(), AsFake(animation)->bytes.size());
    *blob = static_cast<uint8_t*>(std::malloc(out.size()));
    std::memcpy(*blob, out.data(), out.size());
    *size = uint32_t(out.size());
    return S_OK;
}

STAND_IN HRESULT ModelSetAnimation(Model_* model, Animation_* animation)
{
    if (!model)
        return E_INVALIDARG;
    // The new reference is taken before the old one is dropped. If the model is given the
    // animation it already has, the count would otherwise reach zero and the record would be
    // deleted while still in use.
    if (animation)
        ++AsFake(animation)->refs;
    const auto found = ModelAnimations().find(model);
    if (found != ModelAnimations().end()) {
        Animation_* old = reinterpret_cast<Animation_*>(found->second);
        // The entry goes before the release because the FakeAnimation destructor also erases
        // entries from this map, which would leave found invalid.
        ModelAnimations().erase(found);
        ReleaseAnimation(&old);
    }
    if (animation)
        ModelAnimations()[model] = AsFake(animation);
    return S_OK;
}

// Adds a reference for the caller, who must pass the result to ReleaseAnimation. A model without
// an animation is no error: the result is null with S_OK.
STAND_IN HRESULT ModelGetAnimation(Model_* model, Animation_** animation)
{
    if (!model || !animation)
        return E_INVALIDARG;
    const auto found = ModelAnimations().find(model);
    *animation = nullptr;
    if (found != ModelAnimations().end() && found->second) {
        ++found->second->refs;
        *animation = reinterpret_cast<Animation_*>(found->second);
    }
    return S_OK;
}

// Clears the caller's pointer even when other references remain, so a second call through the same
// pointer does nothing.
STAND_IN HRESULT ReleaseAnimation(Animation_** animation)
{
    if (animation && *animation) {
        if (--AsFake(*animation)->refs == 0)
            delete AsFake(*animation);
        *animation = nullptr;
    }
    return S_OK;
}

STAND_IN HRESULT ModelSetPartMaterial(Model_* model, UINT part, Material_* material)
{
    if (!model)
        return E_INVALIDARG;
    // Part numbers start at 0, so a model with 2 parts accepts 0 and 1 and fails for 2.
    if (part >= model->m_partCount)
        return E_FAIL;
    // A null material empties the slot: the reference held there is released and the slot is
    // cleared, so that it does not keep a dead pointer.
    if (!material) {
        Material_*& slot = model->m_parts[part].material;
        if (slot)
            slot->Release();
        slot = nullptr;
        return S_OK;
    }
    return model->ApplyPartMaterial(material, part);
}

// Unlike ModelSetPartMaterial, this refuses a null material, so it cannot be used to clear a part.
STAND_IN HRESULT ObjectSetPartMaterial(Object_* object, UINT part, Material_* material)
{
    if (!object || !material)
        return E_INVALIDARG;
    return object->ApplyPartMaterial(material, part);
}

STAND_IN HRESULT CreateFog(float start, float end, const float* color, BYTE fill, Fog_** fog)
{
    if (!fog)
        return E_INVALIDARG;
    auto* fake = new FakeFog;
    fake->start = start;
    fake->end = end;
    // Without a colour the record keeps the one it was constructed with.
    if (color)
        std::memcpy(fake->color, color, sizeof fake->color);
    fake->fill = fill;
    *fog = reinterpret_cast<Fog_*>(fake);
    return S_OK;
}

STAND_IN HRESULT FogAddRef(Fog_* fog)
{
    if (fog)
        ++reinterpret_cast<FakeFog*>(fog)->refs;
    return S_OK;
}

// Needs a valid address but accepts a null fog behind it. The caller's pointer is cleared whether
// or not this was the last reference.
STAND_IN HRESULT ReleaseFog(Fog_** fog)
{
    if (!fog)
        return E_INVALIDARG;
    if (*fog && --reinterpret_cast<FakeFog*>(*fog)->refs == 0)
        delete reinterpret_cast<FakeFog*>(*fog);
    *fog = nullptr;
    return S_OK;
}

// Each output is optional, and null skips it. The record has no enabled state of its own, so that
// output is always 1.
STAND_IN HRESULT FogGetValues(Fog_* fog, float* start, float* end, float* color, BYTE* fill, BYTE* enabled)
{
    if (!fog)
        return E_INVALIDARG;
    const auto* fake = reinterpret_cast<FakeFog*>(fog);
    if (start)
        *start = fake->start;
    if (end)
        *end = fake->end;
    if (color)
        std::memcpy(color, fake->color, sizeof fake->color);
    if (fill)
        *fill = fake->fill;
    if (enabled)
        *enabled = 1;
    return S_OK;
}

// A stand-in background blob: "TVBG", u32 size, u32 type, u32 texture count, texture names.
STAND_IN HRESULT CreateBackgroundFromBlob(const void* blob, BackG_** background, uint32_t* consumed, uint32_t size)
{
    if (!background)
        return E_INVALIDARG;
    *background = nullptr;
    const auto* bytes = static_cast<const uint8_t*>(blob);
    // The 16 bytes checked here cover the tag, the size, the type and the texture count, which are
    // read below without further tests.
    if (!bytes || size < 16 || std::memcmp(bytes, "TVBG", 4) != 0 || U32(bytes + 4) > size)
        return E_FAIL;
    auto* fake = new FakeBackground;
    fake->type = U32(bytes + 8);
    const uint32_t end = U32(bytes + 4);
    uint32_t at = 16;
    // The count comes from the blob, so the loop is also bound by the end of the data. A blob of
    // 22 bytes with the single name "t.png" moves at from 16 to 22 and stops there, however large
    // the count is.
    for (uint32_t i = 0; i < U32(bytes + 12) && at < end; ++i) {
        const auto* nul = static_cast<const uint8_t*>(std::memchr(bytes + at, 0, end - at));
        // A name without a terminator before the end is dropped, and the textures read so far are
        // kept.
        if (!nul)
            break;
        const std::string name(reinterpret_cast<const char*>(bytes + at), size_t(nul - (bytes + at)));
        at = uint32_t(nul - bytes) + 1;
        Texture_* texture = nullptr;
        if (LoadTexture(name.c_str(), nullptr, &texture) < 0)
            texture = nullptr;
        // A texture that fails to load still takes its place as null, so the later ones keep their
        // positions.
        fake->textures.push_back(texture);
    }
    if (consumed)
        *consumed = end;
    *background = reinterpret_cast<BackG_*>(fake);
    return S_OK;
}

STAND_IN HRESULT BackgroundAddRef(BackG_* background)
{
    if (background)
        ++reinterpret_cast<FakeBackground*>(background)->refs;
    return S_OK;
}

STAND_IN HRESULT ReleaseBackground(BackG_** background)
{
    if (!background)
        return E_INVALIDARG;
    if (*background && --reinterpret_cast<FakeBackground*>(*background)->refs == 0)
        delete reinterpret_cast<FakeBackground*>(*background);
    *background = nullptr;
    return S_OK;
}

// Builds a new descriptor with its own reference to each texture. It must go back through
// FreeBackgroundDesc, which undoes exactly these allocations and references.
STAND_IN HRESULT BackgroundGetDesc(BackG_* background, BackgroundDescStruct_TYP** desc)
{
    if (!background || !desc)
        return E_INVALIDARG;
    const auto* fake = reinterpret_cast<FakeBackground*>(background);
    auto* out = new BackgroundDescStruct_TYP{};
    out->type = fake->type;
    out->textureCount = uint32_t(fake->textures.size());
    // The extra element makes the array non-empty even without textures, and the parentheses set
    // every pointer to null.
    out->textures = new Texture_*[fake->textures.size() + 1]();
    for (size_t i = 0; i < fake->textures.size(); ++i) {
        out->textures[i] = fake->textures[i];
        if (out->textures[i])
            TextureAddRef(out->textures[i]);
    }
    *desc = out;
    return S_OK;
}

// Deletes the descriptor itself as well as its array, so it fits only descriptors made by
// BackgroundGetDesc and not one that lives on the stack. Null is accepted and does nothing.
STAND_IN HRESULT FreeBackgroundDesc(BackgroundDescStruct_TYP** desc)
{
    if (!desc || !*desc)
        return S_OK;
    for (uint32_t i = 0; i < (*desc)->textureCount; ++i)
        if ((*desc)->textures[i])
            ReleaseTexture(&(*desc)->textures[i]);
    delete[] (*desc)->textures;
    delete *desc;
    *desc = nullptr;
    return S_OK;
}

STAND_IN HRESULT BackgroundDescToBlob(const BackgroundDescStruct_TYP* desc, uint8_t** blob, uint32_t* size, void*,
                                      IP3DMatBlobReplaceName* mapper)
{
    if (!desc || !blob || !size)
        return E_INVALIDARG;
    // The four zero bytes hold the place of the total size, which is known only after the names
    // have been added.
    std::vector<uint8_t> out = {'T', 'V', 'B', 'G', 0, 0, 0, 0};
    PutU32(out, desc->type);
    PutU32(out, desc->textureCount);
    for (uint32_t i = 0; i < desc->textureCount; ++i) {
        char* location = nullptr;
        std::string name;
        // A texture that is null or has no location leaves name empty and adds just a terminator,
        // which keeps the number of names equal to the texture count. One texture "t.png" takes 6
        // bytes, for a total of 22.
        if (desc->textures[i] && SUCCEEDED(LoadedPartGetNames(desc->textures[i], nullptr, &location)) && location)
            name = mapper ? mapper->ReplaceName(location) : location;
        // The name was copied into the string above, so the location can be freed before it is
        // written out.
        FreeLoadedPartNames(nullptr, &location);
        Put(out, name.c_str(), name.size() + 1);
    }
    const uint32_t total = uint32_t(out.size());
    std::memcpy(out.data() + 4, &total, 4);
    *blob = static_cast<uint8_t*>(std::malloc(out.size()));
    std::memcpy(*blob, out.data(), out.size());
    *size = total;
    return S_OK;
}

STAND_IN HRESULT FreeBackgroundBlob(uint8_t** blob)
{
    if (!blob)
        return E_INVALIDARG;
    // Pairs with the malloc in BackgroundDescToBlob; free also accepts a null block.
    std::free(*blob);
    *blob = nullptr;
    return S_OK;
}

STAND_IN HRESULT BackgroundGetGroundModel(BackG_* background, Model_** model)
{
    if (!background || !model)
        return E_INVALIDARG;
    *model = reinterpret_cast<FakeBackground*>(background)->ground;
    // The caller gets a reference of its own and must release the model.
    if (*model)
        (*model)->AddRef();
    return S_OK;
}

STAND_IN HRESULT BackgroundSetGroundMaterial(BackG_* background, Material_* material)
{
    if (!background)
        return E_INVALIDARG;
    // Stores the bare pointer without taking a reference, and the destructor releases none.
    reinterpret_cast<FakeBackground*>(background)->groundMaterial = material;
    return S_OK;
}

STAND_IN void StageWingPlacement::Init(uint8_t layerValue)
{
    // Clears the whole object, so the two fields must be set after it.
    std::memset(this, 0, sizeof *this);
    fitMode = 4;
    layer = layerValue;
}

// Stand-in blobs: "SWP" and the fit mode and layer; "SWD" and the tint, then the image name.
STAND_IN void StageWingPlacement::LoadFromBlob(const void* blob, uint32_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(blob);
    // A blob that is too short or has another tag leaves the placement as it was, without
    // reporting an error.
    if (!bytes || size < 8 || std::memcmp(bytes, "SWP", 3) != 0)
        return;
    fitMode = bytes[3];
    layer = bytes[4];
    horizontal.position.value = float(bytes[5]);
}

STAND_IN void StageWingPlacement::SaveToBlob(std::vector<uint8_t>& out) const
{
    // The position is squeezed into one byte, so only whole numbers from 0 to 255 come back
    // unchanged; 12.5 would return as 12.
    const uint8_t bytes[8] = {'S', 'W', 'P', uint8_t(fitMode), layer, uint8_t(horizontal.position.value), 0, 0};
    Put(out, bytes, sizeof bytes);
}

STAND_IN StageWingDesc::StageWingDesc()
    : horizonFraction(0.5f), color{1, 1, 1, 1}, tint(0), mirrorHorizontal(0), mirrorVertical(0)
{
}

STAND_IN void StageWingDesc::LoadFromBlob(const void* blob, uint32_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(blob);
    // The last byte must be zero because the name is read as a C string from offset 4; this keeps
    // that read inside the blob. Five bytes are the least: the 4-byte head and the terminator of
    // an empty name.
    if (!bytes || size < 5 || std::memcmp(bytes, "SWD", 3) != 0 || bytes[size - 1] != 0)
        return;
    tint = bytes[3];
    imageName = reinterpret_cast<const char*>(bytes + 4);
}

STAND_IN void StageWingDesc::SaveToBlob(std::vector<uint8_t>& out, IP3DMatBlobReplaceName* mapper) const
{
    const uint8_t head[4] = {'S', 'W', 'D', tint};
    Put(out, head, 4);
    // The mapper is asked only about a name that is not empty. The blob carries just the tint and
    // the name, so the colour, horizon and mirror values do not survive saving and loading.
    const char* name = mapper && !imageName.empty() ? mapper->ReplaceName(imageName.c_str()) : imageName.c_str();
    Put(out, name, std::strlen(name) + 1);
}

// The wing comes back with a count of zero, and the caller has to add the first reference.
STAND_IN tolmVisEx::ItvxStageWing* CreateStageWing(const StageWingDesc& desc, const StageWingPlacement& placement)
{
    return new FakeStageWing(desc, placement);
}

namespace projectfiletest {

FakeFog::FakeFog()
{
    ++LiveStandIns();
}
FakeFog::~FakeFog()
{
    --LiveStandIns();
}
FakeBackground::FakeBackground()
{
    ++LiveStandIns();
}
FakeBackground::~FakeBackground()
{
    // Slots can be null where an image did not load. The textures and the ground model are owned
    // and released here; groundMaterial is not.
    for (Texture_*& texture : textures)
        if (texture)
            ReleaseTexture(&texture);
    if (ground)
        ground->Release();
    --LiveStandIns();
}
FakeAnimation::FakeAnimation()
{
    ++LiveStandIns();
}
FakeAnimation::~FakeAnimation()
{
    // Removes every entry that still names this animation, so that no model can find a deleted
    // record. erase returns the next position, which keeps the loop valid while entries disappear.
    for (auto it = ModelAnimations().begin(); it != ModelAnimations().end();)
        it = it->second == this ? ModelAnimations().erase(it) : std::next(it);
    --LiveStandIns();
}

void ForgetModelAnimations()
{
    // Starts again from the beginning each round because releasing an animation can erase further
    // entries and invalidate an iterator kept across the call. Each entry is removed first, then
    // the reference it held is dropped.
    while (!ModelAnimations().empty()) {
        auto it = ModelAnimations().begin();
        Animation_* animation = reinterpret_cast<Animation_*>(it->second);
        ModelAnimations().erase(it);
        ReleaseAnimation(&animation);
    }
}

}  // namespace projectfiletest
