// Stage wings (2D backdrops): the descriptor and placement records with their blobs, and the
// counted stage-wing object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class IP3DMatBlobReplaceName;
class Texture_;

struct StageWingValue {
    float value;
    int32_t unit;       // 0 fraction, 1 pixels, 2 angle
    int32_t reference;  // 0 start, 2 end, 3 reference point, else the middle
};

struct StageWingSize {
    float value;
    int32_t unit;
};

struct StageWingAxis {
    uint8_t byPositionAndSize;
    StageWingValue position;
    StageWingValue anchor;
    StageWingSize size;
    StageWingValue firstEdge;
    StageWingValue firstEdgeAnchor;
    StageWingValue secondEdge;
    StageWingValue secondEdgeAnchor;
};

struct StageWingPlacement {
    StageWingAxis horizontal;
    StageWingAxis vertical;
    int32_t fitMode;
    uint8_t layer;  // 1 behind the scene, 0 in front

    void Init(uint8_t layerValue);
    // A blob that cannot be read leaves the placement unchanged.
    void LoadFromBlob(const void* blob, uint32_t size);
    void SaveToBlob(std::vector<uint8_t>& out) const;
};

struct StageWingDesc {
    StageWingDesc();

    std::string imageName;
    std::string secondName;
    float horizonFraction;
    float color[4];
    uint8_t tint;
    uint8_t mirrorHorizontal;
    uint8_t mirrorVertical;

    // A blob that cannot be read leaves the descriptor unchanged.
    void LoadFromBlob(const void* blob, uint32_t size);
    // The image name goes through the mapper when one is given.
    void SaveToBlob(std::vector<uint8_t>& out, IP3DMatBlobReplaceName* mapper) const;
};

namespace tolmVisEx {

class ItvxStageWing {
public:
    virtual long AddRef() = 0;
    virtual long Release() = 0;
    virtual StageWingPlacement* GetPlacement() = 0;
    virtual bool SetPlacement(const StageWingPlacement& placement) = 0;
    virtual StageWingDesc* GetDescriptor() = 0;
    virtual bool SetDescriptor(const StageWingDesc& desc) = 0;
    // Loads the picture by name on the first call; no reference is added.
    virtual Texture_* GetTexture() = 0;

protected:
    virtual ~ItvxStageWing() = default;
};

}  // namespace tolmVisEx

// A new wing with reference count 0; the creator adds the first reference.
tolmVisEx::ItvxStageWing* CreateStageWing(const StageWingDesc& desc, const StageWingPlacement& placement);
