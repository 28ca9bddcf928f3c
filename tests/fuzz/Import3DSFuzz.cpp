// libFuzzer entry for the 3D Studio reader: whatever it reads is whole (faces and groups name
// what the mesh has), converts to material descriptors and becomes an animation that evaluates.
#include "engine/import/Animation3DS.h"
#include "engine/import/Animation_.h"
#include "engine/import/Importer3DS.h"
#include "engine/import/MaterialDesc3DS.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// A refused input ends the run early; an accepted scene is checked mesh by mesh, then its
// materials are converted and its nodes, if there are some, become an animation. Broken rules
// trap, so the fuzzer reports them like crashes. The scene is freed last because the earlier steps
// read its arrays.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact-size copy, so that a read past the end is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    Scene3DS scene;
    if (!Import3DS(bytes.data(), static_cast<uint32_t>(bytes.size()), &scene))
        return 0;
    for (const Mesh3DS& mesh : scene.meshes) {
        // Coordinates are stored flat, three per vertex and two per texture pair: 12 position
        // values make 4 vertices, which need either no texture values or exactly 8.
        const size_t vertices = mesh.vertices.size() / 3;
        if (vertices == 0 || mesh.faces.empty() || (!mesh.texCoords.empty() && mesh.texCoords.size() != 2 * vertices))
            __builtin_trap();
        for (const Face3DS& face : mesh.faces) {
            if (face.a >= vertices || face.b >= vertices || face.c >= vertices)
                __builtin_trap();
        }
        for (const MaterialGroup3DS& group : mesh.groups) {
            for (uint16_t f : group.faces) {
                if (f >= mesh.faces.size())
                    __builtin_trap();
            }
        }
    }
    for (const Material3DS& material : scene.materials) {
        MaterialDescStruct_TYP desc;
        Make3DSMaterialDesc(material, desc);
        FreeDescStrings(desc);
    }
    if (!scene.nodes.empty()) {
        // An identity map: part i is driven by node i.
        std::vector<int32_t> map(scene.nodes.size());
        for (size_t i = 0; i < map.size(); ++i)
            map[i] = static_cast<int32_t>(i);
        Animation_* animation = nullptr;
        // Nodes from an accepted scene must convert, so failure here counts as a defect rather
        // than a refusal.
        if (FAILED(CreateAnimationFrom3DSKeyframes(scene.nodes.data(), static_cast<uint32_t>(scene.nodes.size()),
                                                   map.data(), static_cast<uint32_t>(map.size()), &animation)))
            __builtin_trap();
        for (int32_t part = 0; part < static_cast<int32_t>(map.size()) && part < 8; ++part) {
            D3DXMATRIX* m = nullptr;
            // The matrix pointer starts null for each part, so a call that yields nothing is
            // caught below.
            AnimationGetNodeMatrix(AnimationGetPartTrack(animation, part), AnimationGetSequence(animation, 1), 1.5f, &m);
            if (!m)
                __builtin_trap();
        }
        ReleaseAnimation(&animation);
    }
    Free3DSScene(&scene);
    return 0;
}
