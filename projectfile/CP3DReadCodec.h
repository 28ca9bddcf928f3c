// The project reader's state: everything read from one file until the outputs are built.
#pragma once

#include "engine/core/client/StageWing.h"
#include "engine/core/tolmVector.h"
#include "projectfile/CP3DCodec.h"
#include "projectfile/ImageRecord.h"
#include "projectfile/ModelBuilds.h"
#include "projectfile/PlayerRecords.h"
#include "projectfile/R3EObjectEntry.h"

#include <cstdint>
#include <deque>
#include <functional>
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

    // Waits for the models still being built and puts them in their entries, after the pictures
    // still being decoded have become textures; the read calls it when the records are through
    // (the other operations call it too).
    void FinishModels();
    // Makes the textures of the image records read so far, in record order, taking the pictures
    // decoded on the builders' threads.
    void FinishTextures();

    // Image records whose pictures are decoded ahead on the builders' threads and not yet made
    // into textures, and how many may be: the reader waits for the oldest beyond that.
    size_t PicturesAhead() const { return m_pendingImages.size(); }
    size_t PicturesAheadLimit() const { return m_picturesAheadLimit; }
    // Image records whose texture came from the decoding made ahead on the threads.
    size_t PicturesTaken() const { return m_picturesTaken; }

    const std::map<uint32_t, R3EObjectEntry>& Entries()
    {
        FinishModels();
        return m_entries;
    }
    const std::vector<Texture_*>& Textures() const { return m_textures; }

private:
    struct StageWingEntry {
        StageWingPlacement placement;
        StageWingDesc desc;
    };
    typedef std::vector<std::pair<Light_*, uint32_t>> LightGroup;

    void ReadObject(uint32_t type, BlobStorageData& payload);
    // The entry's model from the next size bytes of the payload (not consumed): built here, or
    // on the model builders' threads when the codec has more than one.
    void SetModelFromBlob(uint32_t index, BlobStorageData& payload, uint32_t size);
    // The entry's model, once its build is done.
    Model_* ModelOf(uint32_t index);
    // Does the work to the entry's model when it has one, now or when its build is taken.
    void WithModel(uint32_t index, std::function<void(Model_*)> work);
    void ReadMaterialArchive(BlobStorageData& payload);
    void ReadAnimation(BlobStorageData& payload);
    void ReadTaggedBlocks(BlobStorageData& payload);
    void ReadLightGroup(BlobStorageData& payload);
    void ReadObjectLights(BlobStorageData& payload);
    void ReadLight(BlobStorageData& payload);
    void ReadImage(bool oldForm, BlobStorageData& payload);
    // Makes the texture of the oldest pending image record, waiting for its picture.
    void ApplyOldestImage();
    // Keeps a texture the read made (its reference is the reader's, also when keeping it fails).
    void KeepTexture(Texture_* texture);
    // Makes the textures of the pending image records whose pictures are decoded, oldest first,
    // up to the first one still being decoded.
    void ApplyDecodedImages();
    void ReadLightSettings(BlobStorageData& payload);
    void ReadEnvironment(BlobStorageData& payload);
    void ReadFloorTables(BlobStorageData& payload);

    // The set's materials (decoded when needed), or null; count receives their number.
    Material_** SetMaterials(uint32_t set, bool copies, uint32_t* count);
    void ReleaseSetMaterials(R3EMaterialSet& set);
    void ApplyViewpointExtras(ItolmVector<R3EViewpoint>& viewpoints);

    std::map<uint32_t, R3EObjectEntry> m_entries;
    std::unique_ptr<ModelBuilds> m_modelBuilds;           // null: models are built on this thread
    // A model still being built, with what later records do to it once it is there (in record
    // order; only when the build made a model, as for a model built at once).
    struct PendingModel {
        ModelBuilds::Ticket ticket;
        std::vector<std::function<void(Model_*)>> then;
    };
    std::map<uint32_t, PendingModel> m_pendingModels;  // by entry, builds not yet taken
    // An image record whose picture is decoded on the builders' threads.
    struct PendingImage {
        bool oldForm = false;
        BlobStorageData payload;  // the record, from its start
        ModelBuilds::Ticket ticket = 0;
        R3EImageDecoding decoding;
    };
    std::deque<std::unique_ptr<PendingImage>> m_pendingImages;  // in record order
    size_t m_picturesAheadLimit = 0;
    size_t m_picturesTaken = 0;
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
