// The project writer: collects the models, placements, lights, material sets and textures of a
// scene and writes them with the player's records as a complete project file in memory.
#pragma once

#include "engine/core/tolmVector.h"
#include "engine/render/RenderParamsStruct_TYP.h"
#include "projectfile/CP3DCodec.h"
#include "projectfile/PlayerRecords.h"
#include "projectfile/R3EObjectEntry.h"

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Gdiplus {
class Bitmap;
}
class CMatReplacer;
class WorkQueue;
class Light_;
class Model_;
class Object_;
class Texture_;

// The scene's render parameters as the writer takes the environment from them.
typedef RenderParamsStruct_TYP TV_SceneHandles_TYP;

// Bits of t3dR3EParams::flags.
constexpr uint32_t R3E_PARAMS_POSITION_BITS = 0x1;
constexpr uint32_t R3E_PARAMS_NORMAL_BITS = 0x2;
constexpr uint32_t R3E_PARAMS_TEXCOORD_BITS = 0x4;
constexpr uint32_t R3E_PARAMS_JPEG2000_RATE = 0x10;
constexpr uint32_t R3E_PARAMS_TRIM_NETWORK_ROOT = 0x20;
constexpr uint32_t R3E_PARAMS_STORE_THRESHOLD = 0x40;
constexpr uint32_t R3E_PARAMS_MESH_TOLERANCE = 0x80;
constexpr uint32_t R3E_PARAMS_START_VIEW = 0x100;
constexpr uint32_t R3E_PARAMS_VIEWPOINTS = 0x200;
constexpr uint32_t R3E_PARAMS_LIGHT_SETTINGS = 0x400;
constexpr uint32_t R3E_PARAMS_SCENE = 0x800;
constexpr uint32_t R3E_PARAMS_FLOOR_TABLES = 0x1000;

// Texture naming of t3dR3EParams::textureNaming.
constexpr uint32_t R3E_NAMES_KEEP = 0;
constexpr uint32_t R3E_NAMES_GUID_PER_FOLDER = 1;
constexpr uint32_t R3E_NAMES_GUID_PER_TEXTURE = 2;

// Asked whether a picture beyond the writer's limits may be stored.
class IR3ESizeLimit {
public:
    virtual bool AcceptImage(const char* sourceName, uint32_t width, uint32_t height, uint32_t bytes) = 0;

protected:
    ~IR3ESizeLimit() = default;
};

// The writer's options; a null record means all defaults.
struct t3dR3EParams {
    uint32_t positionBits;
    uint32_t normalBits;
    uint32_t texCoordBits;
    uint8_t unused1;
    uint8_t keepNetworkNames;
    uint8_t alwaysCompress;
    uint8_t unused2;
    float jpeg2000Rate;    // 1.0 or more: lossless
    float storeThreshold;  // percent
    float meshTolerance;
    uint32_t toleranceMode;
    R3EStartView startView;
    uint32_t flags;
    uint32_t textureNaming;
    IR3ESizeLimit* sizeLimit;
    uint32_t maxWidth;
    uint32_t maxHeight;
    uint32_t maxBytes;
    const R3EViewpoint* viewpoints;
    uint32_t viewpointCount;
    const R3ELightSettings* lightSettings;
    const TV_SceneHandles_TYP* scene;
    const R3EFloorTables* floorTables;
    // Receives the name replacer of the last object's material set; the caller deletes it.
    CMatReplacer** replacerHolder;
};

// One texture to store as an image record.
struct R3EImageEntry {
    std::string sourceName;  // the name the material or background gives
    std::string storedName;  // the name written into the image record and the archives
    Gdiplus::Bitmap* bitmap = nullptr;  // owned; null once the writer has let it go
    uint32_t width = 0, height = 0;     // the bitmap's, kept when it is let go
    Texture_* texture = nullptr;        // not owned
    uint32_t persistentFlag = 0;
    uint8_t keepFromLossyA = 0;  // alpha-tested base texture, background or stage wing
    uint8_t keepFromLossyB = 0;  // has transparent pixels
};

// Fractions from 0 to 1; false stops the writing.
typedef bool (*R3EProgressCallback)(float fraction);

class CP3DWriteCodec : public CP3DCodec {
public:
    CP3DWriteCodec(const t3dR3EParams* params, R3EProgressCallback progress);
    CP3DWriteCodec(const CP3DWriteCodec&) = delete;
    CP3DWriteCodec& operator=(const CP3DWriteCodec&) = delete;
    ~CP3DWriteCodec();

    // False when the progress callback stopped it.
    bool CollectObjects(Object_* const* objects, uint32_t count);
    void CollectLights(Light_* const* lights, uint32_t count);
    // The complete file (freed with FreeR3EBuffer); false when stopped by a callback.
    bool WriteFile(const GUID& producer, uint8_t** block, uint32_t* size);

    // Material sets and texture names.
    uint32_t GetMaterialSet(Object_* object);
    bool StoredName(const char* name, std::string& stored);
    bool AddImage(const std::string& sourceName, const std::string& storedName, Texture_* texture, uint8_t b,
                  uint8_t a);
    bool IsImageRegistered(Texture_* texture, uint8_t b, uint8_t a);
    // givenName: the name a stage wing knows the picture by, mapped like the texture's own name.
    void RegisterSceneTexture(CMatReplacer& replacer, Texture_* texture, const char* givenName = nullptr);
    // Appends the network names of the pictures whose roots the list lacks: all of them, or none
    // where memory runs out (std::bad_alloc).
    void CollectNetworkNames(ItolmVector<std::string>& list) const;

    // The player's records.
    void WriteStartView(BlobStorageData& records, const R3EStartView& startView);
    void WriteViewpoints(BlobStorageData& records, uint32_t count, const R3EViewpoint* viewpoints);
    void WriteLightSettings(BlobStorageData& records, const R3ELightSettings& settings);
    void WriteSceneChunk(BlobStorageData& records, const TV_SceneHandles_TYP& scene);
    void WriteFloorTables(BlobStorageData& records, const R3EFloorTables& tables);

    const std::vector<R3EObjectEntry>& Entries() const { return m_entries; }
    const std::vector<R3EImageEntry>& Images() const { return m_images; }

private:
    bool Progress(float fraction) const { return !m_progress || m_progress(fraction); }
    uint32_t LightGroupOf(Object_* object, Model_* model);
    // The source name without its network root, when trimming is on.
    std::string Trimmed(const std::string& name) const;
    void WriteTaggedBlocks(BlobStorageData& records, uint32_t entry, std::initializer_list<uint32_t> include,
                           std::initializer_list<uint32_t> exclude);
    // The entry's model blob; empty when the model cannot be saved.
    std::vector<uint8_t> SaveModelBlob(uint32_t entry) const;
    bool WriteObjectRecord(BlobStorageData& records, uint32_t entry, const std::vector<uint8_t>& blob);
    void WriteObjectLights(BlobStorageData& records, uint32_t entry);
    void WriteAnimation(BlobStorageData& records, uint32_t entry);
    // Starts the encodings of the pictures listed since the last call on the picture threads.
    void StartPictureEncodings();

    // A picture's encodings as the picture threads make them; the lock keeps the jobs of one
    // picture (its PNG and its JPEG 2000) from using its bitmap at the same time.
    struct PictureEncodings {
        std::mutex busy;
        // The bitmap once the entry has handed it over: the last job to end lets it go when no
        // more jobs come (complete), so that the pixels of all pictures are not held at once.
        std::unique_ptr<Gdiplus::Bitmap> bitmap;
        std::mutex counting;  // guards the bitmap's hand-over, jobs and complete
        unsigned jobs = 0;    // started, not ended
        bool complete = false;
        void JobEnded();
        std::vector<uint8_t> png;
        std::vector<uint8_t> jpeg2000;
    };

    const t3dR3EParams* m_params;
    R3EProgressCallback m_progress;
    std::vector<R3EObjectEntry> m_entries;
    std::vector<std::vector<uint8_t>> m_materialArchives;
    std::vector<std::vector<uint8_t>> m_lightGroups;
    std::vector<std::vector<uint8_t>> m_lightBlobs;
    std::vector<R3EImageEntry> m_images;
    std::map<std::string, GUID> m_nameMap;
    std::map<Light_*, uint32_t> m_lightMap;
    // Per listed picture from the first on, those whose encodings have been started.
    std::vector<std::unique_ptr<PictureEncodings>> m_pictureEncodings;
    std::unique_ptr<WorkQueue> m_pictureWork;
};

// Appends a record header and its payload.
void AppendRecord(CP3DCodec::BlobStorageData& records, uint32_t type, const CP3DCodec::BlobStorageData& payload);

// Writes the objects (null entries keep their slot) and lights as a project file. 0 with the block
// (freed with FreeR3EBuffer) and its size; E_FAIL, with nothing handed out, when the progress or
// the size-limit callback stopped it; E_OUTOFMEMORY, with nothing handed out, when memory ran out
// on any of its threads; E_POINTER without the outputs.
HRESULT WriteR3E(Object_* const* objects, uint32_t objectCount, Light_* const* lights, uint32_t lightCount,
                 const t3dR3EParams* params, uint8_t** block, uint32_t* size, ItolmVector<std::string>* networkNames,
                 const GUID& producerId, R3EProgressCallback progress);
