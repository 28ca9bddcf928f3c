// Shared helpers of the model-file entry tests: a started engine, a loader that serves named
// byte blocks with level-of-detail and alternative lists, a "Chunks" loader, little-endian byte
// writers and a few models and blobs to put into containers.
#pragma once

#include "RenderFixture.h"
#include "engine/render/Model_.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

class Material_;

namespace entrytest {

// Little-endian bytes.
class Bytes {
public:
    Bytes& Text(const std::string& text, bool withNul = false);
    Bytes& U8(uint8_t value);
    Bytes& U16(uint16_t value);
    Bytes& U32(uint32_t value);
    Bytes& F32(float value);
    Bytes& Append(const std::vector<uint8_t>& bytes);
    Bytes& Zeros(size_t count);
    std::vector<uint8_t> data;
};

// A raw deflate stream (no header, no checksum) of the bytes.
std::vector<uint8_t> RawDeflate(const std::vector<uint8_t>& bytes);
// A zlib stream of the bytes.
std::vector<uint8_t> ZlibCompress(const std::vector<uint8_t>& bytes);

// Serves byte blocks of type 2 by name, with a location of its own ("MEM>" and the name), and
// answers level-of-detail and alternative lists.
class ModelFiles {
public:
    ModelFiles();
    ~ModelFiles();
    void Add(const std::string& name, const std::vector<uint8_t>& bytes);
    std::map<std::string, std::vector<uint8_t>> files;  // by upper-case name
    std::map<std::string, std::vector<std::pair<std::string, float>>> levels;  // by upper-case location
    std::map<std::string, std::vector<std::pair<std::string, uint32_t>>> alternatives;
    int loads = 0;
    // The texture loader's model folder while the last load ran ("-" for none).
    std::string textureDirAtLoad;

private:
    Loader_* m_handle = nullptr;
};

// Serves chunk lists (type 4) by upper-case name.
class ChunkLists {
public:
    ChunkLists();
    ~ChunkLists();
    std::map<std::string, std::vector<std::pair<uint32_t, std::string>>> lists;
    int loads = 0;
    int frees = 0;

private:
    Loader_* m_handle = nullptr;
};

class EntryTest : public rendertest::RenderFixture {
protected:
    void SetUp() override;
    // LoadModelEx with the options of LoadModel, on a name.
    HRESULT Load(const std::string& name, Model_** model);
};

// A model of two parts (a quad of two triangles with a colour material, one triangle without
// material) built from arrays; released by the caller.
Model_* MakeTwoPartModel();
// The model saved as a model blob.
std::vector<uint8_t> SaveModel(Model_* model);
// A material archive of the materials (one slot each).
std::vector<uint8_t> SaveArchive(const std::vector<Material_*>& materials);
// The material's diffuse colour.
D3DCOLORVALUE Diffuse(Material_* material);

// The positions of the part's triangles, three per face, in mesh order.
std::vector<D3DXVECTOR3> PartPositions(Model_* model, uint32_t part);
// Texture coordinates of the part's corners, in the same order.
std::vector<std::pair<float, float>> PartTexCoords(Model_* model, uint32_t part);
// Normals of the part's corners, in the same order.
std::vector<D3DXVECTOR3> PartNormals(Model_* model, uint32_t part);

// Drops one reference of a model.
void ReleaseModel(Model_*& model);

}  // namespace entrytest
