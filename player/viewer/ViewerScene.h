// A scene of the viewer: its objects and lights, camera and view, background and fog, navigation
// settings, and what the player keeps of a project (start view, viewpoints, light settings,
// environment, floors) with the state of its switches and of the slideshow. The viewer owns its
// scenes and counts their references; the fields are set through the viewer's operations.
#pragma once

#include "engine/render/BackG_.h"
#include "player/viewer/ViewerCamera.h"
#include "projectfile/PlayerRecords.h"

#include <cstdint>
#include <memory>
#include <vector>

class Fog_;
class Light_;
class Object_;
class T3DVMouseEventSink;
class T3DVViewChangedCallback;
class T3DVWindowProcHook;
class Texture_;
class View_;

// Where the slideshow is between two viewpoints.
struct SlideshowState {
    uint32_t segmentStart;
    uint32_t segmentEnd;
    ViewParamsStruct_TYP startCamera;
    ViewParamsStruct_TYP targetCamera;
    D3DXQUATERNION startOrientation;
    D3DXQUATERNION targetOrientation;
    uint32_t targetIndex;
    uint8_t halfwayApplied;
};

// What the floor selection can show.
enum FloorMode : int32_t {
    FLOORS_ALL = 0,
    FLOORS_ONE = 1,
    FLOORS_VIEWPOINT_SET = 2,
};

struct ViewerScene {
    ViewerScene();
    ViewerScene(const ViewerScene&) = delete;
    ViewerScene& operator=(const ViewerScene&) = delete;
    ~ViewerScene();

    int key = 0;
    int refCount = 0;
    // Move speeds and the same divided by 1000 (the second is the walking step factor).
    float moveSpeeds[2] = {};
    float moveSteps[2] = {};
    // The smaller side of the view window, in scene units.
    float viewSize = 0.0f;
    float animationSpeed = 0.0f;
    uint32_t animationPeriod = 0;  // milliseconds
    uint8_t viewStateFlag = 0;
    float spin[2] = {};
    float savedSpin[2] = {};
    uint8_t spinPause = 0;
    View_* view = nullptr;
    uint8_t viewCreated = 0;
    uint8_t viewUpdateNeeded = 0;
    // One reference each.
    std::vector<Object_*> objects;
    std::vector<Light_*> lights;
    ViewerCamera camera = {};
    uint8_t orthographic = 0;
    D3DXVECTOR3 centre = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    // The description the background is built from; its texture array is backgroundTextures, each
    // with a reference of the scene's own.
    BackgroundDescStruct_TYP backgroundDesc = {};
    std::vector<Texture_*> backgroundTextures;
    uint8_t useDescription = 0;
    uint8_t backgroundFromParent = 0;
    BackG_* background = nullptr;
    uint8_t backgroundBuilt = 0;
    Fog_* fog = nullptr;
    int32_t fogEnabled = 0;
    float fogStart = 0.0f;
    float fogEnd = 0.0f;
    // Set by the render pass when it wants another frame.
    uint8_t animatedFeedback = 0;
    uint8_t redrawFeedback = 0;
    uint8_t autoFit = 0;
    uint8_t fitPending = 0;
    uint8_t standardLight = 0;
    T3DVMouseEventSink* mouseSink = nullptr;
    T3DVViewChangedCallback* viewChanged = nullptr;
    T3DVWindowProcHook* windowProcHook = nullptr;
    uint8_t renderNowAllowed = 0;
    uint8_t shadows = 0;
    // The project's records.
    std::unique_ptr<R3EStartView> startView;
    std::unique_ptr<std::vector<R3EViewpoint>> viewpoints;
    int32_t currentViewpoint = 0;  // -1: the start position
    std::unique_ptr<R3ELightSettings> lightSettings;
    // Its handles and stage wings are the scene's; freed with FreeR3EEnvironment.
    std::unique_ptr<R3EEnvironment> environment;
    uint8_t reflections = 0;
    uint8_t clipPlane = 0;
    uint8_t clipReversed = 0;
    float clipHeight = 0.0f;  // metres
    std::unique_ptr<R3EFloorTables> floorTables;
    int32_t floorMode = FLOORS_ALL;
    int32_t currentFloor = 0;
    std::unique_ptr<std::vector<uint32_t>> floorSet;
    uint8_t roofsHidden = 0;
    uint8_t backdropsShown = 0;
    uint8_t slideshow = 0;
    SlideshowState slideshowState = {};

    // Replaces the background description by a copy whose textures the scene references (null
    // keeps the present one).
    void SetBackgroundDesc(const BackgroundDescStruct_TYP* desc);
    void ReleaseBackgroundTextures();
    // Frees the environment's handles and list, then the record.
    void FreeEnvironment();
};
