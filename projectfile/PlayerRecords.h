// What a project file carries besides its scene objects and what the player keeps per scene: the
// start view, the viewpoints with what each switches, the settings of the shadow computation, the
// rendering environment and the floor tables.
#pragma once

#include "engine/core/View_.h"
#include "engine/core/tolmVector.h"

#include <cstdint>
#include <string>
#include <vector>

class BackG_;
class Fog_;
namespace tolmVisEx {
class ItvxStageWing;
}

// Tags of the tagged-block record that carry the views.
constexpr uint32_t R3E_TAG_START_VIEW = 0x6001;
constexpr uint32_t R3E_TAG_LEGACY_VIEWS = 0x111;
constexpr uint32_t R3E_TAG_VIEW_NAMES = 0x10002;
constexpr uint32_t R3E_LEGACY_VIEW_SIZE = 32;

// A plain record, copied whole (44 bytes).
struct R3EStartView {
    float eye[3];
    float lookAt[3];
    float up[3];
    // The view width is 2 d atan(viewAngle / 2), d the distance from the eye to the look-at point.
    float viewAngle;
    uint8_t present;
    uint8_t reserved[3];
};
static_assert(sizeof(R3EStartView) == 44, "44-byte record");

// Bits of R3EViewpoint::extrasFlags.
constexpr uint32_t R3E_VIEWPOINT_ROOFS = 0x1;
constexpr uint32_t R3E_VIEWPOINT_SECOND_GROUP = 0x2;
constexpr uint32_t R3E_VIEWPOINT_FLOORS = 0x4;

struct R3EViewpoint {
    std::string name;
    ViewParamsStruct_TYP camera = {};
    uint32_t extrasFlags = 0;
    uint32_t roofs = 0;  // bit 0: roofs hidden
    uint8_t secondGroupByte = 0;
    std::vector<uint32_t> secondGroupList;
    uint32_t secondGroupValue = 0;
    int32_t floorMode = 0;  // 0 all floors, 1 one floor, 2 the floor set with the current floor
    std::vector<uint32_t> floorSet;
    uint32_t floorIndex = 0;  // 1-based floor to select, 0 = keep
};

struct LightSettingsEntry {
    uint8_t on;
    uint32_t value1;
    uint8_t byte1;
    uint8_t byte2;
    uint32_t value2;
    uint8_t byte3;
};

// The settings block of the shadow computation; the codec only carries it.
struct R3ELightSettings {
    uint32_t categoryLevel;  // 1 to 3; 0 = no settings
    uint32_t setting2;
    float setting3;
    uint8_t switch1;
    float setting4;
    float setting5;
    uint8_t switch2;
    float setting6;
    uint8_t entriesPresent;
    LightSettingsEntry entries[6];
    // Not stored in the file.
    uint32_t trailingWords[2];
    float eye[3];
    View_* view;
};

// A plain record holding two counted handles and an owned list; freed with FreeR3EEnvironment.
struct R3EEnvironment {
    uint8_t present;
    BackG_* background;
    Fog_* fog;
    float lightFactor;  // 0 = none
    float clipPlane0[4];
    uint32_t modeWord;
    uint8_t lightMarker;
    uint32_t clearColor;
    uint32_t indexWord;
    uint8_t headLight;
    uint32_t unstored;
    int32_t reflectionMode;  // not 0: the project offers reflections
    float reflectionParameter;
    uint8_t reflectionByte;
    float clipPlane2[4];
    float clipPlane2Value;
    float clipPlane3[4];
    float clipPlane4[4];
    float markerPoint[3];
    tolmVector<tolmVisEx::ItvxStageWing*>* stageWings;  // each wing holds one reference
};

struct FloorEntry {
    std::string name;
    int32_t building = 0;  // 1-based into the building names, 0 = none
};

// Entry i describes scene object i.
struct FloorObjectEntry {
    uint32_t kind;  // 4 = roof
    uint32_t second;
    uint32_t floor;  // 1-based into the floors, 0 = on no floor
    uint32_t fourth;
};
constexpr uint32_t R3E_FLOOR_KIND_ROOF = 4;

struct R3EFloorTables {
    std::vector<std::string> firstNames;
    std::vector<FloorEntry> floors;
    std::vector<std::string> buildingNames;
    std::vector<FloorObjectEntry> objectFloors;
};
