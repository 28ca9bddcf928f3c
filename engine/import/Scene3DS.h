// What the 3D Studio reader takes from a file's chunk tree: meshes, materials, lights and
// keyframer nodes in file order, and the master scale. The model build reads it.
#pragma once

#include "d3dx8/D3DX8Math.h"

#include <cstdint>
#include <string>
#include <vector>

struct Face3DS {
    uint16_t a, b, c;
    uint16_t flags;
};

struct MaterialGroup3DS {
    std::string name;
    std::vector<uint16_t> faces;  // face numbers of the mesh
};

struct Mesh3DS {
    std::string name;
    std::vector<float> vertices;  // x, y, z
    std::vector<Face3DS> faces;
    std::vector<MaterialGroup3DS> groups;
    std::vector<float> texCoords;  // u, v (v already turned to 1 - v); empty or one per vertex
    // Rows: X, Y and Z axis, origin (the fourth column is 0, 0, 0, 1).
    float matrix[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
};

struct Map3DS {
    float amount = 1.0f;
    std::string fileName;
    float uScale = 1.0f, vScale = 1.0f;
    float uOffset = 0.0f, vOffset = 0.0f;
    float rotation = 0.0f;  // degrees
};

struct Material3DS {
    std::string name;
    float ambient[3] = {};
    bool hasAmbient = false;
    float diffuse[3] = {};
    float specular[3] = {};
    bool hasSpecular = false;
    float shininess = 0.0f;  // fractions (percent x 0.01)
    float shininessStrength = 0.0f;
    float transparency = 0.0f;
    float selfIllumination = 0.0f;
    bool selfIlluminationOn = false;
    bool twoSided = false;
    Map3DS texture, opacity, reflection, bump;
};

struct Light3DS {
    float position[3] = {};
    float color[3] = {};
    bool spot = false;
    float target[3] = {};
    bool off = false;
    float multiplier = 1.0f;
};

// Key flag bits: which spline values the key gives.
enum : uint16_t {
    kKey3DSTension = 0x1,
    kKey3DSContinuity = 0x2,
    kKey3DSBias = 0x4,
    kKey3DSEaseTo = 0x8,
    kKey3DSEaseFrom = 0x10,
};

struct Key3DS {
    uint32_t frame = 0;
    uint16_t flags = 0;
    float tension = 0.0f, continuity = 0.0f, bias = 0.0f, easeTo = 0.0f, easeFrom = 0.0f;
    // Position and scale: x, y, z. Rotation: angle (radians) and axis x, y, z, relative to the
    // previous key.
    float value[4] = {};
};

struct Track3DS {
    uint16_t flags = 0;  // bits 0 and 1: what happens outside the keys
    std::vector<Key3DS> keys;
};

// What a keyframer node stands for. Only object nodes place meshes; cameras, lights and their
// targets are kept when an object node hangs below them, whose place their transforms give.
enum class NodeKind3DS : uint8_t { Object, Camera, CameraTarget, Light, Spotlight, SpotTarget };

struct Node3DS {
    NodeKind3DS kind = NodeKind3DS::Object;
    std::string name;
    int16_t parentId = -1;
    float pivot[3] = {};
    std::string instanceName;
    Track3DS position, rotation, scale;
    // Cameras and spotlights: the turn about their line of sight, in degrees.
    Track3DS roll;
    // Values of the keys with the smallest frame numbers.
    float restPosition[3] = {0, 0, 0};
    float restRotation[4] = {0, 0, 0, 1};  // angle, axis
    float restScale[3] = {1, 1, 1};
    float restRoll = 0.0f;
    int16_t nodeId = 0;

    // Set by the model build for a node that places a mesh: the matrices that take the placed
    // vertices back to the mesh's own space before the animated transform, and to model units
    // after it.
    bool placesMesh = false;
    D3DXMATRIX preMatrix;
    D3DXMATRIX postMatrix;
};

struct Scene3DS {
    float masterScale = 1.0f;
    std::vector<Mesh3DS> meshes;
    std::vector<Material3DS> materials;
    std::vector<Light3DS> lights;
    // Object nodes, and the other nodes that an object node hangs below, in file order.
    std::vector<Node3DS> nodes;
};
