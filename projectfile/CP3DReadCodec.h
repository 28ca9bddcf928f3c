// The project reader's state: everything read from one file until the outputs are built.
#pragma once

#include "engine/core/client/StageWing.h"
#include "engine/core/tolmVector.h"
#include "projectfile/CP3DCodec.h"
#include "projectfile/PlayerRecords.h"
#include "projectfile/R3EObjectEntry.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CTempBlobLoader;
class Light_;
class Material_;
class Object_;
class Texture_;

// One material archive of the file.
struct R3EMaterialSet {
    CP3DCodec::BlobStorageData archive;
    uint32_t materialCount = 0;
    std::vector<std::string> names;  // the archive's name table
    Material_** materials = nullptr;  // decoded on first use, owned
    Material_** copies = nullptr;     // copies made for the copy switch, owned
    bool decoded = false;
};

class CP3DReadCodec : public CP3DCodec, public IR3ERecordSink {
public:
    explicit CP3DReadCodec(CTempBlobLoader** blobContainer);
    CP3DReadCodec(const CP3DReadCodec&) = delete;
    CP3DReadCodec& operator=(const CP3DReadCodec&) = delete;
    virtual ~CP3DReadCodec();

    // When true, a material set's materials are released and decoded anew at every use.
    virtual bool DecodeMaterialsEachTime() { return false; }
    virtual void OnObjectsBuilt() {}
    virtual void OnTextureRead() {}

    void OnRecord(uint32_t type, BlobStorageData& payload) override;

    // Takes the start view and the viewpoints out of the blocks of the first entry; either output
    // may be null.
    void GetViews(R3EStartView* startView, ItolmVector<R3EViewpoint>* viewpoints);
    // The scene objects, indexed by slot, each with one reference for the caller.
    void BuildObjects(ItolmVector<Object_*>& objects, bool copyMaterials);
    // Each light with a reference for the caller.
    void HandOutLights(ItolmVector<Light_*>& lights);
    bool GetLightSettings(R3ELightSettings* out);
    bool GetEnvironment(R3EEnvironment* out);
    bool GetFloorTables(R3EFloorTables* out);

    const std::map<uint32_t, R3EObjectEntry>& Entries() const { return m_entries; }
    const std::vector<Texture_*>& Textures() const { return m_textures; }

private:
    struct StageWingEntry {
        StageWingPlacement placement;
        StageWingDesc desc;
    };
    typedef std::vector<std::pair<Light_*, uint32_t>> LightGroup;

    void ReadObject(uint32_t type, BlobStorageData& payload);
    void ReadMaterialArchive(BlobStorageData& payload);
    void ReadAnimation(BlobStorageData& payload);
    void ReadTaggedBlocks(BlobStorageData& payload);
    void ReadLightGroup(BlobStorageData& payload);
    void ReadObjectLights(BlobStorageData& payload);
    void ReadLight(BlobStorageData& payload);
    void ReadImage(bool oldForm, BlobStorageData& payload);
    void ReadLightSettings(BlobStorageData& payload);
    void ReadEnvironment(BlobStorageData& payload);
    void ReadFloorTables(BlobStorageData& payload);

    // The set's materials (decoded when needed), or null; count receives their number.
    Material_** SetMaterials(uint32_t set, bool copies, uint32_t* count);
    void ReleaseSetMaterials(R3EMaterialSet& set);
    void ApplyViewpointExtras(ItolmVector<R3EViewpoint>& viewpoints);

    std::map<uint32_t, R3EObjectEntry> m_entries;
    std::vector<R3EMaterialSet> m_materialSets;
    std::vector<LightGroup> m_lightGroups;
    std::vector<Light_*> m_lights;
    std::vector<Texture_*> m_textures;
    uint32_t m_objectCount = 0;
    CTempBlobLoader** m_blobContainer;
    std::unique_ptr<R3ELightSettings> m_lightSettings;
    std::unique_ptr<R3EEnvironment> m_environment;
    std::vector<uint8_t> m_backgroundBlob;
    uint32_t m_groundMaterialSet = 0;
    std::unique_ptr<R3EFloorTables> m_floorTables;
    BlobStorageData m_viewpointExtras;
    bool m_hasViewpointExtras = false;
    std::vector<StageWingEntry> m_stageWings;
};
