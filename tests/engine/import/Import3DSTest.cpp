// Reading 3D Studio chunk trees into the parsed scene, and 3D Studio materials as engine material
// descriptors. No engine is needed.
#include "Chunk3DSBuilder.h"
#include "TestData.h"
#include "engine/import/Importer3DS.h"
#include "engine/import/MaterialDesc3DS.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

namespace importtest {
namespace {

// Nine floats, x, y, z for each of three corners. Corner numbers 0 to 2 are therefore valid, and
// tests below rely on 3 being the first that is not.
const std::vector<float> kTriangle = {0, 0, 0, 10, 0, 0, 0, 10, 0};

// Runs the import without asking for a failure reason. The result is what `Import3DS` returns, and
// `scene` holds what was read.
bool Read(const std::vector<uint8_t>& bytes, Scene3DS& scene)
{
    // An exact-size copy, so that a read past the end is caught.
    const std::vector<uint8_t> copy(bytes);
    // What `data()` gives for an empty vector is left to the library, so the empty case passes a
    // null pointer with size 0 explicitly.
    return Import3DS(copy.empty() ? nullptr : copy.data(), static_cast<uint32_t>(copy.size()), &scene);
}

// Wraps a 16-bit percentage chunk in the chunk `id`. The reader is expected to divide by 100, so
// 50 comes back as 0.5.
Chunk Percent(uint16_t id, int16_t percent)
{
    return Chunk(id).Add(Chunk(0x0030).U16(uint16_t(percent)));
}

// Builds one file that touches most of the known chunks, reads it once and checks the scene part
// by part. The size checks are ASSERTs because the lines after them index into the lists.
TEST(Import3DS, ReadsMeshesMaterialsLightsAndNodes)
{
    // A count of 3, then the (u, v) pairs (0, 0.25), (1, 0) and (0, 1). The count equals the
    // triangle's vertex count; otherwise the coordinates would be dropped.
    Chunk texCoords(0x4140);
    texCoords.U16(3).F32s({0, 0.25f, 1, 0, 0, 1});
    // Twelve floats: three rows of axes, then the origin (5, 6, 7). The last float lands in
    // `matrix[3][2]`.
    Chunk matrix(0x4160);
    matrix.F32s({1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 6, 7});
    Chunk ambient(0xA010), diffuse(0xA020), specular(0xA030);
    // Byte colours are scaled by 1/255, so the blue byte 51 is expected as 0.2.
    ambient.Add(Chunk(0x0011).U8(255).U8(0).U8(51));
    // The float colour comes first and the byte colour (0, 255, 0) replaces it, so red ends at 0
    // rather than 0.1.
    diffuse.Add(Chunk(0x0010).F32s({0.1f, 0.2f, 0.3f})).Add(Chunk(0x0012).U8(0).U8(255).U8(0));  // the last counts
    specular.Add(Chunk(0x0013).F32s({1, 1, 1}));
    // Amount 40 becomes 0.4 and the rotation stays in degrees. Only the u scale is given, so the v
    // scale must keep its default of 1.
    Chunk map(0xA200);
    map.Add(Chunk(0x0030).U16(40)).Add(Chunk(0xA300).Text("WOOD.JPG")).Add(Chunk(0xA354).F32(2)).Add(Chunk(0xA35C).F32(90));
    Chunk material(0xAFFF);
    // Chunk 0xA081 has no payload: being there is enough to make the material two-sided. No
    // self-illumination chunk is added, and the switch for it must stay off.
    material.Add(Chunk(0xA000).Text("Wood"))
        .Add(ambient)
        .Add(diffuse)
        .Add(specular)
        .Add(Percent(0xA040, 50))
        .Add(Percent(0xA041, 20))
        .Add(Percent(0xA050, 30))
        .Add(Chunk(0xA081))
        .Add(map)
        .Add(Chunk(0xA210).Add(Chunk(0xA300).Text("TOOLONGNAME.JPG")));  // 15 characters: ignored
    // The position is the light's own data and comes before its subchunks. The 0x4610 subchunk is
    // what makes it a spot light.
    Chunk light(0x4600);
    light.F32s({1, 2, 3})
        .Add(Chunk(0x0010).F32s({1, 0.5f, 0}))
        .Add(Chunk(0x4610).F32s({0, 0, 0, 30, 40}))
        .Add(Chunk(0x465B).F32(2));
    // Each key is a frame, an angle and an axis. The key for frame 10 has the axis (0, 0, 0),
    // which has no direction, and the key for frame 0 stands second so that file order and frame
    // order differ.
    Chunk rotation = Track(0xB021, {{10, 0.5f, 0, 0, 0}, {0, 1.5f, 0, 1, 0}});
    // The position keys are also out of order: frame 5 comes before frame 2. The list must keep
    // the file's order, while the rest position comes from frame 2 and so has x = 4.
    Chunk node = ObjectNode(7, "Tri", -1, {Track(0xB020, {{5, 1, 2, 3}, {2, 4, 5, 6}}), rotation});
    node.Add(Chunk(0xB011).Text("left")).Add(Chunk(0xB013).F32s({0.5f, 0, 0}));

    Scene3DS scene;
    // The first list holds objects and materials, the second the node section. The 0xB00A chunk
    // there must not produce a node: three chunks go in and two nodes come out.
    ASSERT_TRUE(Read(File({Chunk(0x0100).F32(2.0f),
                           MeshObject("Tri", kTriangle, {0, 1, 2},
                                      {texCoords, matrix, MaterialGroup("Wood", {0}),
                                       MaterialGroup("A seventeen chars", {0})}),
                           material, Chunk(0x4000).Text("Spot").Add(light)},
                          {Chunk(0xB00A).U16(5), node, ObjectNode(-1, "Other", 7)}),
                     scene));
    EXPECT_EQ(2.0f, scene.masterScale);
    ASSERT_EQ(1u, scene.meshes.size());
    const Mesh3DS& mesh = scene.meshes[0];
    EXPECT_EQ("Tri", mesh.name);
    EXPECT_EQ(kTriangle, mesh.vertices);
    ASSERT_EQ(1u, mesh.faces.size());
    EXPECT_EQ(2, mesh.faces[0].c);
    EXPECT_EQ((std::vector<float>{0, 0.75f, 1, 1, 0, 0}), mesh.texCoords);  // v turned to 1 - v
    EXPECT_EQ(7.0f, mesh.matrix[3][2]);
    ASSERT_EQ(1u, mesh.groups.size());  // the group with a 17-character name is dropped
    EXPECT_EQ("Wood", mesh.groups[0].name);

    ASSERT_EQ(1u, scene.materials.size());
    const Material3DS& wood = scene.materials[0];
    EXPECT_EQ("Wood", wood.name);
    EXPECT_TRUE(wood.hasAmbient);
    EXPECT_FLOAT_EQ(0.2f, wood.ambient[2]);
    EXPECT_EQ(0.0f, wood.diffuse[0]);
    EXPECT_EQ(1.0f, wood.diffuse[1]);
    EXPECT_TRUE(wood.hasSpecular);
    EXPECT_FLOAT_EQ(0.5f, wood.shininess);
    EXPECT_FLOAT_EQ(0.2f, wood.shininessStrength);
    EXPECT_FLOAT_EQ(0.3f, wood.transparency);
    EXPECT_TRUE(wood.twoSided);
    EXPECT_FALSE(wood.selfIlluminationOn);
    EXPECT_EQ("WOOD.JPG", wood.texture.fileName);
    EXPECT_FLOAT_EQ(0.4f, wood.texture.amount);
    EXPECT_EQ(2.0f, wood.texture.uScale);
    EXPECT_EQ(1.0f, wood.texture.vScale);
    EXPECT_EQ(90.0f, wood.texture.rotation);
    // The opacity map's only file name was too long, so the map is left without one.
    EXPECT_EQ("", wood.opacity.fileName);

    ASSERT_EQ(1u, scene.lights.size());
    EXPECT_EQ(3.0f, scene.lights[0].position[2]);
    EXPECT_TRUE(scene.lights[0].spot);
    EXPECT_EQ(2.0f, scene.lights[0].multiplier);
    EXPECT_EQ(0.5f, scene.lights[0].color[1]);

    ASSERT_EQ(2u, scene.nodes.size());
    const Node3DS& tri = scene.nodes[0];
    EXPECT_EQ("Tri", tri.name);
    EXPECT_EQ(7, tri.nodeId);
    EXPECT_EQ(-1, tri.parentId);
    EXPECT_EQ("left", tri.instanceName);
    EXPECT_EQ(0.5f, tri.pivot[0]);
    ASSERT_EQ(2u, tri.position.keys.size());
    EXPECT_EQ(5u, tri.position.keys[0].frame);
    // Rest values come from the key with the smallest frame number.
    EXPECT_EQ(4.0f, tri.restPosition[0]);
    EXPECT_EQ(1.5f, tri.restRotation[0]);
    EXPECT_EQ(1.0f, tri.restRotation[2]);
    // A rotation about no axis turns about z.
    EXPECT_EQ(1.0f, tri.rotation.keys[0].value[3]);
    // The node has no scale track, so its rest scale is 1.
    EXPECT_EQ(1.0f, tri.restScale[0]);
    // The second node hangs below the first through id 7. Its own id is -1 and is not replaced by
    // its place in the list.
    EXPECT_EQ(7, scene.nodes[1].parentId);
    EXPECT_EQ(-1, scene.nodes[1].nodeId);
}

// Covers the optional spline values of a key and the name limit of ten characters, which
// "ElevenChars" exceeds by one. An overlong name costs an object its mesh, while a node stays in
// the list with default header values.
TEST(Import3DS, KeySplineValuesNameLimitsAndDroppedObjects)
{
    Chunk track(0xB020);
    // The track header: flags 3, two 32-bit words, then a count of one key.
    track.U16(3).U32(0).U32(0).U32(1);
    // The key for frame 4. 0x1F sets five bits, one for each of the five spline floats that stand
    // between the key's flags and its value (7, 8, 9).
    track.U32(4).U16(0x1F).F32s({0.1f, 0.2f, 0.3f, 0.4f, 0.5f}).F32s({7, 8, 9});
    Chunk longHeader(0xB002);
    // The name is followed by two 16-bit words and the parent 3. Since the name is too long, the
    // parent is ignored as well and must come back as -1.
    longHeader.Add(Chunk(0xB010).Text("ElevenChars").U16(0).U16(0).U16(3)).Add(track);
    Scene3DS scene;
    ASSERT_TRUE(Read(File({MeshObject("ElevenChars", kTriangle, {0, 1, 2}),  // skipped whole
                           MeshObject("NoFaces", kTriangle, {}),             // dropped
                           MeshObject("Kept", kTriangle, {0, 1, 2})},
                          {longHeader}),
                     scene));
    ASSERT_EQ(1u, scene.meshes.size());
    EXPECT_EQ("Kept", scene.meshes[0].name);
    ASSERT_EQ(1u, scene.nodes.size());
    const Node3DS& node = scene.nodes[0];
    EXPECT_EQ("", node.name);  // the whole header is ignored
    EXPECT_EQ(-1, node.parentId);
    EXPECT_EQ(0, node.nodeId);  // its place among the object nodes
    EXPECT_EQ(3, node.position.flags);
    const Key3DS& key = node.position.keys.at(0);
    EXPECT_FLOAT_EQ(0.1f, key.tension);
    EXPECT_FLOAT_EQ(0.3f, key.bias);
    EXPECT_FLOAT_EQ(0.5f, key.easeFrom);
    EXPECT_EQ(9.0f, key.value[2]);
}

// Gives two coordinate pairs for three vertices, in both chunk orders. When the pairs come first
// there is no vertex count yet to compare them with, so the mismatch has to be noticed in either
// order.
TEST(Import3DS, TexCoordsMustMatchTheVertices)
{
    for (const bool before : {false, true}) {
        Chunk texCoords(0x4140);
        texCoords.U16(2).F32s({0, 0, 1, 1});
        Chunk vertexList(0x4110);
        vertexList.U16(3);
        for (float v : kTriangle)
            vertexList.F32(v);
        Chunk faceList(0x4120);
        // One face: corners 0, 1 and 2, followed by its 16-bit flags.
        faceList.U16(1).U16(0).U16(1).U16(2).U16(0);
        Chunk mesh(0x4100);
        if (before)
            mesh.Add(texCoords).Add(vertexList).Add(faceList);
        else
            mesh.Add(vertexList).Add(faceList).Add(texCoords);
        Scene3DS scene;
        ASSERT_TRUE(Read(File({Chunk(0x4000).Text("M").Add(mesh)}), scene));
        // Only the coordinates are lost. The mesh itself must still be there, or `at(0)` throws.
        EXPECT_TRUE(scene.meshes.at(0).texCoords.empty()) << before;
    }
}

// Each failing input must leave no meshes and give a reason with its arguments, and a good file
// must clear both. The last part checks the separate test for files that are cut off.
TEST(Import3DS, FilesWithoutMeshesAndDamagedFilesFailAndSayWhy)
{
    Scene3DS scene;
    // The scene starts with two materials, so that finding none afterwards proves a failed read
    // clears it.
    scene.materials.resize(2);
    EXPECT_FALSE(Read({}, scene));
    EXPECT_TRUE(scene.materials.empty());

    // A chunk whose length reaches past its parent ends the walk at that level: past the file, the
    // file is cut off; past another chunk, that chunk holds more than it says.
    std::vector<uint8_t> cut = File({MeshObject("A", kTriangle, {0, 1, 2})});
    // The true size, kept before the header is changed, because the failure reports both the
    // claimed length and the real one.
    const uint32_t whole = static_cast<uint32_t>(cut.size());
    // A chunk starts with a 2-byte id and a 4-byte length, so offset 2 is the main chunk's length.
    // 0xFFFF is the 65535 expected in the arguments.
    StoreU32(&cut[2], 0xFFFF);
    std::vector<uint8_t> inner = File({MeshObject("A", kTriangle, {0, 1, 2})}, {ObjectNode(0, "A", -1)});
    const size_t meshChunk = 6 + 6 + 6 + 2;  // main, editor and object headers, the object's name
    // Makes sure the offset really points at the mesh chunk before its length is overwritten. If
    // the builder's layout changes, this stops the test rather than damaging some other field.
    ASSERT_EQ(0x4100, LoadU16(&inner[meshChunk]));
    StoreU32(&inner[meshChunk + 2], 0xFFF0);
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        // The limits are hit exactly. Corner 3 is one past the last of three vertices, and face 1
        // one past the only face. Nine vertices would need 108 bytes where their chunk holds 12,
        // and the bytes "No" lack the closing zero.
        ModelFileReason reason;
        // The values that fill the reason's message, in order. Chunk ids are written in
        // hexadecimal, while corner numbers, counts and sizes are decimal.
        std::vector<std::string> arguments;
    } cases[] = {
        {"a material, no mesh", File({Chunk(0xAFFF).Add(Chunk(0xA000).Text("Only"))}), ModelFileReason::StudioNoMesh, {}},
        {"a corner beyond the vertices", File({MeshObject("Far", kTriangle, {0, 1, 3})}),
         ModelFileReason::StudioFaceVertex, {"Far", "3", "3"}},
        {"no face 1", File({MeshObject("Group", kTriangle, {0, 1, 2}, {MaterialGroup("G", {1})})}),
         ModelFileReason::StudioGroupFace, {"G", "Group", "1", "1"}},
        {"vertices past their chunk",
         File({Chunk(0x4000).Text("Cut").Add(Chunk(0x4100).Add(Chunk(0x4110).U16(9).F32s({1, 2, 3})))}),
         ModelFileReason::StudioChunkOverrun, {"4110"}},
        {"a name without its end", File({Chunk(0x4000).U8('N').U8('o')}), ModelFileReason::StudioChunkOverrun, {"4000"}},
        {"cut off", cut, ModelFileReason::StudioCutOff, {"65535", std::to_string(whole)}},
        {"past its parent", inner, ModelFileReason::StudioChunkPastParent, {"4100"}},
    };
    for (const Case& c : cases) {
        // An exact-size copy as in `Read`, which cannot be used here because it does not hand back
        // the failure.
        const std::vector<uint8_t> copy(c.file);
        ModelFileFailure failure;
        EXPECT_FALSE(Import3DS(copy.data(), static_cast<uint32_t>(copy.size()), &scene, &failure)) << c.what;
        EXPECT_TRUE(scene.meshes.empty()) << c.what;
        EXPECT_EQ(c.reason, failure.reason) << c.what << ": " << FormatModelFileReason(failure);
        EXPECT_EQ(c.arguments, failure.arguments) << c.what;
    }
    // A file read says nothing.
    const std::vector<uint8_t> good = File({MeshObject("A", kTriangle, {0, 1, 2})});
    // Filled with a stale reason and argument, so that the checks prove a successful read resets
    // them.
    ModelFileFailure failure{ModelFileReason::StudioNoMesh, {"x"}, 1};
    EXPECT_TRUE(Import3DS(good.data(), static_cast<uint32_t>(good.size()), &scene, &failure));
    EXPECT_EQ(ModelFileReason::None, failure.reason);
    EXPECT_TRUE(failure.arguments.empty());

    // Not taken for a 3D Studio file (its main chunk is longer than the file), but one cut off: told
    // so when its first chunk is one a 3D Studio file begins with.
    EXPECT_TRUE(Is3DSFileCutOff(cut.data(), whole, &failure));
    EXPECT_EQ(ModelFileReason::StudioCutOff, failure.reason);
    EXPECT_EQ((std::vector<std::string>{"65535", std::to_string(whole)}), failure.arguments);
    // Begins like a 3D Studio file: "MM" is the main chunk's id, and "xxxx" read as a length is
    // far more than these 12 bytes. The first inner id, "no", is not one such a file starts with,
    // so this must not be reported as cut off.
    std::vector<uint8_t> text = {'M', 'M', 'x', 'x', 'x', 'x', 'n', 'o', 't', ' ', '3', 'd'};
    EXPECT_FALSE(Is3DSFileCutOff(text.data(), static_cast<uint32_t>(text.size()), &failure));
    // A complete file is not cut off either, since its main chunk ends where the file does.
    EXPECT_FALSE(Is3DSFileCutOff(good.data(), static_cast<uint32_t>(good.size()), &failure));
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<uint8_t> ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Reads real files whole and then cut at many lengths. Each cut is tried twice: with the original
// main length, which must fail, and with that length adjusted to the cut, which may succeed but
// must give consistent meshes.
TEST(Import3DS, SharedFilesCutAnywhereStayInsideTheirBytes)
{
    const std::filesystem::path folder = testdata::shared("3ds");
    KORVELIN_REQUIRE_SHARED(folder);
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::string extension = entry.path().extension().string();
        // `tolower` is undefined for negative values, which a plain `char` can have, hence the
        // cast to `unsigned char`.
        for (char& c : extension)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (extension != ".3ds")
            continue;
        ++files;
        const std::vector<uint8_t> bytes = ReadBytes(entry.path());
        Scene3DS scene;
        EXPECT_EQ(!bytes.empty(), Read(bytes, scene)) << entry.path();
        // Limits the number of cuts in large files: 40000 bytes give a step of 100 and so 400
        // cuts. Below 400 bytes the division gives 0, and the lower bound of 1 keeps the loop
        // moving.
        const size_t step = std::max<size_t>(1, bytes.size() / 400);
        for (size_t n = 0; n < bytes.size(); n += step) {
            std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + n);
            // The main chunk still states the length of the whole file, so every shorter piece has
            // to be refused.
            EXPECT_FALSE(Read(cut, scene)) << entry.path() << " cut at " << n;
            // With the main chunk's length cut too, whatever is read is whole.
            if (n >= 6) {
                // Overwrites bytes 2 to 5, which is why at least the six bytes of a chunk header
                // must be present.
                StoreU32(&cut[2], static_cast<uint32_t>(n));
                if (Read(cut, scene)) {
                    for (const Mesh3DS& mesh : scene.meshes) {
                        // `vertices` holds three floats per vertex, so a third of its size is the
                        // limit for a corner number.
                        for (const Face3DS& face : mesh.faces)
                            ASSERT_LT(face.c, mesh.vertices.size() / 3);
                    }
                }
            }
        }
    }
    // Keeps the test from passing on a folder that holds few or no 3D Studio files.
    EXPECT_GE(files, 10);
}

// The names in the result are allocated strings. A caller whose material has maps must pass the
// descriptor to `FreeDescStrings`.
MaterialDescStruct_TYP Desc(const Material3DS& material)
{
    MaterialDescStruct_TYP desc;
    Make3DSMaterialDesc(material, desc);
    return desc;
}

TEST(MaterialDesc3DS, ColoursAlphaAndShine)
{
    // Alpha is not simply 1 - transparency. 0.5 gives 0.5, but 0.95 would leave 0.05 and is raised
    // to 0.1, 0.05 counts as fully opaque, and a negative value gives its magnitude: -0.3 becomes
    // 0.3.
    struct Case {
        float transparency, alpha;
    } cases[] = {{0.95f, 0.1f}, {0.05f, 1.0f}, {0.0f, 1.0f}, {0.5f, 0.5f}, {-0.3f, 0.3f}, {1.0f, 0.1f}};
    for (const Case& c : cases) {
        Material3DS material;
        material.transparency = c.transparency;
        EXPECT_FLOAT_EQ(c.alpha, Desc(material).color.a) << c.transparency;
    }

    // White specular light with no shininess strength, and no ambient colour: the two cases in
    // which the descriptor does not take the material's colours as they stand.
    Material3DS plain;
    plain.diffuse[0] = 1.0f;
    plain.diffuse[1] = 0.5f;
    plain.specular[0] = plain.specular[1] = plain.specular[2] = 1.0f;
    plain.hasSpecular = true;
    plain.shininess = 0.5f;
    MaterialDescStruct_TYP desc = Desc(plain);
    // Without an ambient colour: 0.3 of the diffuse colour is ambient, 0.7 stays diffuse.
    EXPECT_FLOAT_EQ(0.3f, desc.ambient.r);
    EXPECT_FLOAT_EQ(0.15f, desc.ambient.g);
    EXPECT_EQ(1.0f, desc.ambient.a);
    EXPECT_FLOAT_EQ(0.7f, desc.color.r);
    EXPECT_FLOAT_EQ(0.35f, desc.color.g);
    // No shininess strength: black specular light.
    EXPECT_EQ(0.0f, desc.specular.r);
    EXPECT_EQ(1.0f, desc.specular.a);
    EXPECT_FLOAT_EQ(25.0f, desc.power);
    EXPECT_EQ(0.0f, desc.emissive.r);
    EXPECT_EQ(1.0f, desc.bumpHeight);
    // The weight used when the material has no reflection map.
    EXPECT_EQ(0.5f, desc.reflectionWeight);
    EXPECT_EQ(0, desc.tint);
    EXPECT_EQ(nullptr, desc.baseTextureName);

    // With an ambient colour of its own, the material's diffuse colour is no longer split: red
    // stays 1.0 instead of 0.7. The ambient alpha is then 0 instead of 1.
    plain.hasAmbient = true;
    plain.ambient[2] = 0.25f;
    plain.shininessStrength = 0.5f;
    plain.selfIlluminationOn = true;
    plain.selfIllumination = 0.5f;
    desc = Desc(plain);
    EXPECT_EQ(0.25f, desc.ambient.b);
    EXPECT_EQ(0.0f, desc.ambient.a);
    EXPECT_EQ(1.0f, desc.color.r);
    EXPECT_EQ(0.5f, desc.specular.g);
    // Emissive light is the diffuse colour times the self-illumination: 1.0 x 0.5 and 0.5 x 0.5.
    EXPECT_EQ(0.5f, desc.emissive.r);
    EXPECT_EQ(0.25f, desc.emissive.g);
}

// Checks how file names, amounts and transforms of the maps become texture names, stage matrices
// and switches.
TEST(MaterialDesc3DS, MapsStagesAndSwitches)
{
    Material3DS material;
    material.texture.fileName = "BASE.JPG";
    material.texture.amount = 0.25f;
    material.texture.uScale = 2.0f;
    material.texture.vOffset = 0.5f;
    material.texture.rotation = 90.0f;
    // The same file as the base map. This is the case in which the alpha test is expected on.
    material.opacity.fileName = "BASE.JPG";
    material.reflection.fileName = "SKY.JPG";
    material.reflection.amount = 0.75f;
    material.bump.fileName = "BUMPS.PNG";
    material.twoSided = true;
    MaterialDescStruct_TYP desc = Desc(material);
    EXPECT_STREQ("BASE.JPG", desc.baseTextureName);
    EXPECT_STREQ("SKY.JPG", desc.reflectionTextureName);
    EXPECT_STREQ("BUMPS.PNG", desc.bumpTextureName);
    // The material was given no name, and an empty name becomes a null pointer.
    EXPECT_EQ(nullptr, desc.name);
    EXPECT_EQ(1, desc.hasBaseStage);
    EXPECT_EQ(0, desc.hasReflectionStage);  // untransformed
    EXPECT_EQ(0, desc.hasBumpStage);
    // rotationZ(90 degrees) x move (0, 0.5) x scaling (2, 1): the texture coordinate (u, v) becomes
    // (-2 v, u + 0.5) when the stage matrix multiplies (u, v, 1) as a row.
    const auto& m = desc.baseStage.matrix;
    // Traced for (0.3, 0.2): the rotation gives (-0.2, 0.3), the move (-0.2, 0.8) and the scaling
    // (-0.4, 0.8). With row vectors the leftmost matrix acts first, so another order of the three
    // would give other numbers.
    const float u = 0.3f, v = 0.2f;
    EXPECT_NEAR(-2.0f * v, u * m[0][0] + v * m[1][0] + m[2][0], 1e-6f);
    EXPECT_NEAR(u + 0.5f, u * m[0][1] + v * m[1][1] + m[2][1], 1e-6f);
    EXPECT_EQ(0u, desc.baseStage.addressU);
    EXPECT_FLOAT_EQ(0.75f, desc.reflectionWeight);
    EXPECT_EQ(1, desc.alphaTest);
    EXPECT_EQ(1, desc.tint);
    EXPECT_EQ(1, desc.twoSided);
    // Has to come before `desc` is assigned again below, or the pointers to these strings are
    // lost.
    FreeDescStrings(desc);

    material.opacity.fileName = "OTHER.JPG";
    // A reflection amount of 0 does not give a weight of 0: it falls back to 0.5, as if there were
    // no reflection map.
    material.texture.amount = 0.0f;
    material.reflection.amount = 0.0f;
    desc = Desc(material);
    EXPECT_EQ(0, desc.alphaTest);
    EXPECT_EQ(0.5f, desc.reflectionWeight);
    FreeDescStrings(desc);
}

}  // namespace
}  // namespace importtest
