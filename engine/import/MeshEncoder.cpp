/*
 * Compresses the parts of one mesh into a record that DecodeCompressedMesh can read. The passes
 * build on one another: parts are cut into strips and their vertices numbered by first appearance,
 * subsets get their value ranges, equal vertices are linked, and then each corner is settled as
 * absolute, predicted or a reference. Only then are the values to be coded known, so the code
 * tables are built after that and the bits are written last. Throughout, the encoder tracks the
 * values, history distances and counter the decoder will have at the same corner, so a change to
 * these rules has to be made on both sides.
 */
#include "engine/import/MeshEncoder.h"

#include "engine/core/EngineArrays.h"
#include "engine/import/BitStream.h"
#include "engine/core/ByteOrder.h"
#include "engine/import/CodecFloatingPoint.h"
#include "engine/import/CompressedMeshRecord.h"
#include "engine/import/HuffmanCodeTable.h"
#include "engine/render/Material_.h"
#include "engine/render/Model_.h"

#include "d3dx8/MeshUtilities.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <numeric>

namespace {

constexpr uint32_t kMaxQuantiserBits = 16;
// Distances 0 to kHistorySize - 1 fit below the top bit of a history code, and that top bit,
// kDuplicateCode, marks a duplicate.
constexpr uint32_t kHistorySize = 1u << (kWriterHistoryBits - 1);
constexpr uint32_t kDuplicateCode = kHistorySize;
// The highest vertex number is then 65534, which leaves 0xFFFF free: the decoder fills unused
// history slots with it.
constexpr uint32_t kMaxVertices = 0xFFFF;
// How far a subset's range is widened on each side, as a share of its extent.
constexpr double kRangeMargin = 1.0 / 128.0;

// How a corner is written. The first two kinds carry the components of a new vertex; the last two
// refer to an earlier vertex and may also duplicate it.
enum class CornerKind : uint8_t { kAbsolute, kPredicted, kHistoryHit, kFarReference };

// One corner of a strip. CollectSubsets sets vertex and isNew; the other fields mean nothing until
// EncodeCorners has run.
struct EncodedCorner {
    uint32_t vertex = 0;  // working vertex number
    bool isNew = false;   // first appearance of its mesh vertex in this mesh
    CornerKind kind = CornerKind::kAbsolute;
    bool duplicate = false;
    uint32_t code = 0;  // history distance or far offset
};

// One part of the mesh. A strip of length n owns n + 2 consecutive entries of corners, so the
// lengths alone tell where each strip begins.
struct EncodedSubset {
    std::vector<uint32_t> stripLengths;
    uint32_t indexCount = 0;
    bool noTexCoords = false;
    float min[kMaxRecordComponents] = {};
    float max[kMaxRecordComponents] = {};
    // The record keeps the low 16 bits of each, so -1 is stored as 0xFFFF, which the decoder reads
    // back as -1.
    int32_t ids[3] = {0, -1, -1};
    std::vector<EncodedCorner> corners;
};

// A vertex as the mesh holds it (values) and as the decoder will see it after quantising
// (reconstructed). Predictions have to start from the second, as the decoder has nothing else.
struct EncoderVertex {
    WorkingVertex values{};
    WorkingVertex reconstructed{};
    int32_t link = -1;  // lowest-numbered vertex with identical values
    // Absolute quantised values or predicted residuals (two's complement), per component.
    uint32_t quantised[kMaxRecordComponents] = {};
};

// A code table built for one value stream and its stored form.
struct StreamTable {
    CodeTable* table = nullptr;
    uint8_t* blob = nullptr;
    uint32_t size = 0;
    StreamTable() = default;
    // Both pointers are owned, so a copy would free them twice.
    StreamTable(const StreamTable&) = delete;
    StreamTable& operator=(const StreamTable&) = delete;
    ~StreamTable()
    {
        FreeCodeTable(&table);
        FreeCodeTableBlob(&blob);
    }
    // Builds the table from the values it will have to code and then its stored form. If the
    // second step fails, the table stays in the member for the destructor to free.
    HRESULT Build(const std::vector<uint32_t>& items, uint32_t bits)
    {
        uint64_t codedBits = 0;
        const HRESULT built =
            BuildCodeTable(items.data(), 4, 0, bits, static_cast<uint32_t>(items.size()), 0, &table, &codedBits);
        return FAILED(built) ? built : WriteCodeTable(table, &blob, &size);
    }
};

// 0 asks for the default, and larger requests are cut to 16: 20 becomes 16, while 12 stays 12.
uint32_t SettleBits(uint32_t bits, uint32_t fallback)
{
    return bits == 0 ? fallback : std::min(bits, kMaxQuantiserBits);
}

// Floats in ascending order, NaN after every number, so that sorting stays well defined.
int CompareFloats(float a, float b)
{
    if (a < b)
        return -1;
    if (b < a)
        return 1;
    // Reached when neither number is less: they are equal or at least one is NaN. Two NaNs tie,
    // which gives std::sort the consistent order it needs.
    const bool nanA = std::isnan(a), nanB = std::isnan(b);
    return nanA == nanB ? 0 : (nanA ? 1 : -1);
}

// Encodes one mesh and is then used up: vertices, subsets and the largest counts gather in the
// members and are not reset.
class MeshRecordEncoder {
public:
    MeshRecordEncoder(uint32_t positionBits, uint32_t weightBits, uint32_t texCoordBits)
    {
        m_quantiser[kPositionGroup] = MakeQuantiser(SettleBits(positionBits, kDefaultPositionBits));
        m_quantiser[kWeightGroup] = MakeQuantiser(SettleBits(weightBits, kDefaultWeightBits));
        m_quantiser[kTexCoordGroup] = MakeQuantiser(SettleBits(texCoordBits, kDefaultTexCoordBits));
    }

    HRESULT Encode(uint32_t partCount, const ModelPart* parts, ID3DXMesh* mesh, uint32_t meshIndex,
                   bool singleTextureSet, bool dropUntexturedCoords, uint8_t** outRecord, uint32_t* outSize,
                   uint32_t* outFirstStripSize);

private:
    HRESULT CollectSubsets(uint32_t partCount, const ModelPart* parts, ID3DXMesh* mesh, uint32_t meshIndex,
                           const BYTE* vertices, uint32_t vertexCount, UINT stride);
    bool CutIntoStrips(ID3DXMesh* mesh, uint32_t attribute, std::vector<uint32_t>& lengths,
                       std::vector<uint16_t>& indices) const;
    void ComputeRanges();
    void LinkEqualVertices();
    void EncodeCorners();
    void EncodeNewVertex(const EncodedSubset& subset, EncodedCorner& corner, uint32_t j, const WorkingVertex* a,
                         const WorkingVertex* b, const WorkingVertex* c);
    uint32_t TexFirst() const { return m_format.groupSize[kPositionGroup] + m_format.groupSize[kWeightGroup]; }
    // Texture components are the last ones, so a single comparison finds them. The passes that
    // read, measure, quantise and write components all ask this, and the decoder leaves out the
    // same ones.
    bool Skipped(const EncodedSubset& subset, uint32_t component) const
    {
        return subset.noTexCoords && component >= TexFirst();
    }

    Quantiser m_quantiser[3];
    RecordVertexFormat m_format{};
    DWORD m_recordFvf = 0;
    d3dx8::VertexLayout m_sourceLayout{};
    bool m_dropUntextured = false;
    std::vector<EncoderVertex> m_vertices;
    std::vector<EncodedSubset> m_subsets;
    // The largest values met, from which Encode derives the widths of the header's fields.
    uint32_t m_largestStripCount = 0;
    uint32_t m_largestIndexCount = 0;
    uint32_t m_longestStrip = 0;
    uint32_t m_largestFarOffset = 0;
};

// Cuts the faces of one attribute into strips: lengths gets the triangle count of each strip,
// indices the corners of all strips end to end. False when the cutting fails or the two do not fit
// together.
bool MeshRecordEncoder::CutIntoStrips(ID3DXMesh* mesh, uint32_t attribute, std::vector<uint32_t>& lengths,
                                      std::vector<uint16_t>& indices) const
{
    IDirect3DIndexBuffer8* buffer = nullptr;
    ID3DXBuffer* lengthBuffer = nullptr;
    DWORD indexCount = 0, stripCount = 0;
    const HRESULT cut = D3DXConvertMeshSubsetToStrips(mesh, attribute, D3DXMESH_IB_MANAGED, &buffer, &indexCount,
                                                      &lengthBuffer, &stripCount);
    if (cut == E_OUTOFMEMORY)
        throw std::bad_alloc();  // as the lists below do: not a mesh that cannot be cut
    if (FAILED(cut))
        return false;
    // The strips' buffers go (and are unlocked) however the copying ends.
    struct Held {
        IDirect3DIndexBuffer8* buffer;
        ID3DXBuffer* lengths;
        bool locked = false;
        ~Held()
        {
            // The unlock has to come before the release, and only after a lock that succeeded.
            if (locked)
                buffer->Unlock();
            if (lengths)
                lengths->Release();
            buffer->Release();
        }
    } held{buffer, lengthBuffer};
    bool ok = true;
    if (stripCount > 0) {
        // The buffer's size is checked against the strip count before that many lengths are copied
        // out of it.
        ok = lengthBuffer && lengthBuffer->GetBufferSize() >= stripCount * sizeof(DWORD);
        if (ok) {
            lengths.resize(stripCount);
            std::memcpy(lengths.data(), lengthBuffer->GetBufferPointer(), stripCount * sizeof(DWORD));
        }
    }
    if (ok && indexCount > 0) {
        BYTE* data = nullptr;
        const HRESULT locked = buffer->Lock(0, 0, &data, D3DLOCK_READONLY);
        if (locked == E_OUTOFMEMORY)
            throw std::bad_alloc();
        ok = SUCCEEDED(locked);
        if (ok) {
            held.locked = true;
            indices.resize(indexCount);
            std::memcpy(indices.data(), data, indexCount * sizeof(uint16_t));
        }
    }
    // A strip of n triangles has n + 2 corners, so lengths 4 and 1 need 6 + 3 = 9 indices.
    // EncodeCorners and Encode step through the corners by these lengths without a bounds check
    // and rely on this sum.
    uint64_t total = 0;
    for (uint32_t length : lengths)
        total += uint64_t(length) + 2;
    return ok && total == indices.size();
}

// Makes a subset for each part that uses this mesh, in part order, and numbers a mesh vertex when
// a strip first uses it. The decoder hands out numbers in the same order; links and far references
// depend on that.
HRESULT MeshRecordEncoder::CollectSubsets(uint32_t partCount, const ModelPart* parts, ID3DXMesh* mesh,
                                          uint32_t meshIndex, const BYTE* vertices, uint32_t vertexCount, UINT stride)
{
    // Working number by mesh vertex index, -1 until seen. Indices 8, 3, 8 get the numbers 0, 1, 0;
    // a vertex that no strip uses gets none and is left out of the record.
    std::vector<int32_t> working(vertexCount, -1);
    // Every working vertex is a distinct mesh vertex: room for all of them at once.
    m_vertices.reserve(m_vertices.size() + vertexCount);
    for (uint32_t p = 0; p < partCount; ++p) {
        const ModelPart& part = parts[p];
        // Skipped parts still advance p, because p is also the attribute id that selects this
        // part's faces in the mesh.
        if (part.meshIndex != static_cast<int32_t>(meshIndex))
            continue;
        EncodedSubset subset;
        // A part without a material keeps its texture coordinates; they are dropped only for a
        // material that has no base texture.
        subset.noTexCoords = m_dropUntextured && part.material && !part.material->m_baseTexture;
        std::copy(std::begin(part.sourceId), std::end(part.sourceId), std::begin(subset.ids));
        std::vector<uint16_t> indices;
        if (!CutIntoStrips(mesh, p, subset.stripLengths, indices))
            return E_FAIL;
        subset.indexCount = static_cast<uint32_t>(indices.size());
        subset.corners.reserve(indices.size());
        for (uint16_t index : indices) {
            // The index addresses both the working list and the locked vertex buffer, so one
            // beyond the vertex count must not get through.
            if (index >= vertexCount)
                return E_FAIL;
            EncodedCorner corner;
            if (working[index] < 0) {
                if (m_vertices.size() >= kMaxVertices)
                    return E_FAIL;
                working[index] = static_cast<int32_t>(m_vertices.size());
                EncoderVertex& vertex = m_vertices.emplace_back();
                const BYTE* source = vertices + size_t(index) * stride;
                for (uint32_t c = 0; c < m_format.componentCount; ++c) {
                    // The record format's offsets fit the mesh's own vertices too: dropping the
                    // later texture sets, as Encode may do, moves none of the fields in front of
                    // them.
                    if (!Skipped(subset, c))
                        std::memcpy(&vertex.values.value[c], source + m_format.offset[c], 4);
                }
                // The two colours serve only the comparison in LinkEqualVertices.
                if (m_sourceLayout.diffuse >= 0)
                    std::memcpy(&vertex.values.diffuse, source + m_sourceLayout.diffuse, 4);
                if (m_sourceLayout.specular >= 0)
                    std::memcpy(&vertex.values.specular, source + m_sourceLayout.specular, 4);
                vertex.values.noTexCoords = subset.noTexCoords;
                corner.isNew = true;
            }
            corner.vertex = static_cast<uint32_t>(working[index]);
            subset.corners.push_back(corner);
        }
        m_largestStripCount = std::max(m_largestStripCount, static_cast<uint32_t>(subset.stripLengths.size()));
        m_largestIndexCount = std::max(m_largestIndexCount, subset.indexCount);
        for (uint32_t length : subset.stripLengths)
            m_longestStrip = std::max(m_longestStrip, length);
        m_subsets.push_back(std::move(subset));
    }
    return S_OK;
}

// Finds the smallest and largest value of each component over the subset's corners and widens the
// result a little. The decoder gets these ranges as plain floats, so quantising must use exactly
// the values left here.
void MeshRecordEncoder::ComputeRanges()
{
    for (EncodedSubset& subset : m_subsets) {
        // The first corner sets both ends, which gives the right range when the values lie wholly
        // above or below 0. A subset without corners keeps 0 to 0.
        bool first = true;
        for (const EncodedCorner& corner : subset.corners) {
            const WorkingVertex& v = m_vertices[corner.vertex].values;
            for (uint32_t c = 0; c < m_format.componentCount; ++c) {
                if (Skipped(subset, c))
                    continue;
                if (first || v.value[c] < subset.min[c])
                    subset.min[c] = v.value[c];
                if (first || v.value[c] > subset.max[c])
                    subset.max[c] = v.value[c];
            }
            first = false;
        }
        for (uint32_t c = 0; c < m_format.componentCount; ++c) {
            // A component with one value throughout keeps equal ends, which tells EncodeNewVertex
            // that there is nothing to quantise.
            if (Skipped(subset, c) || !(subset.max[c] > subset.min[c]))
                continue;
            // Values from 0 to 128 have an extent of 128 and a margin of 1, so the range becomes
            // -1 to 129. A prediction slightly beyond the true extremes then still passes the
            // range test in EncodeNewVertex.
            const float d = static_cast<float>(double(subset.max[c]) - double(subset.min[c]));
            subset.min[c] = static_cast<float>(double(subset.min[c]) - double(d) * kRangeMargin);
            subset.max[c] = static_cast<float>(double(subset.max[c]) + double(d) * kRangeMargin);
        }
    }
}

// Sorts the vertices by value so that equal ones become neighbours, then links each to the head of
// its group. Ties are ordered by number, so the head is the lowest: if 3, 7 and 9 are equal, 7 and
// 9 link to 3, and 3 has no link. Since numbers follow first appearance, a link leads to a vertex
// that is encoded earlier in the stream.
void MeshRecordEncoder::LinkEqualVertices()
{
    const bool colours[2] = {m_sourceLayout.diffuse >= 0, m_sourceLayout.specular >= 0};
    auto compareValues = [&](const WorkingVertex& a, const WorkingVertex& b) {
        for (uint32_t c = 0; c < m_format.componentCount; ++c) {
            if (const int order = CompareFloats(a.value[c], b.value[c]))
                return order;
        }
        // Colours count where the mesh has them, so vertices that differ only in colour are not
        // linked.
        if (colours[0] && a.diffuse != b.diffuse)
            return a.diffuse < b.diffuse ? -1 : 1;
        if (colours[1] && a.specular != b.specular)
            return a.specular < b.specular ? -1 : 1;
        return 0;
    };
    std::vector<uint32_t> order(m_vertices.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        const int byValue = compareValues(m_vertices[a].values, m_vertices[b].values);
        return byValue != 0 ? byValue < 0 : a < b;
    });
    // Unlike the sort order, this treats NaN as equal to nothing, so a vertex with a NaN component
    // is never linked.
    auto equal = [&](const WorkingVertex& a, const WorkingVertex& b) {
        for (uint32_t c = 0; c < m_format.componentCount; ++c) {
            if (!(a.value[c] == b.value[c]))
                return false;
        }
        return (!colours[0] || a.diffuse == b.diffuse) && (!colours[1] || a.specular == b.specular);
    };
    size_t head = 0;
    for (size_t i = 1; i < order.size(); ++i) {
        if (equal(m_vertices[order[i]].values, m_vertices[order[head]].values))
            m_vertices[order[i]].link = static_cast<int32_t>(order[head]);
        else
            head = i;
    }
}

// Quantises a vertex at its first appearance. The pointers a, b and c give the decoder's values of
// the three corners before it, nearest first; a is null at the start of a strip. The codes go to
// quantised, and what the decoder will make of them goes to reconstructed.
void MeshRecordEncoder::EncodeNewVertex(const EncodedSubset& subset, EncodedCorner& corner, uint32_t j,
                                        const WorkingVertex* a, const WorkingVertex* b, const WorkingVertex* c)
{
    EncoderVertex& vertex = m_vertices[corner.vertex];
    float prediction[kMaxRecordComponents] = {};
    bool absolute = a == nullptr;
    if (!absolute) {
        for (uint32_t k = 0; k < m_format.componentCount; ++k) {
            if (Skipped(subset, k))
                continue;
            prediction[k] = PredictComponent(a->value[k], b->value[k], c->value[k], (j & 1) != 0);
            // One component predicted outside its range makes the whole vertex absolute, because
            // the decoder switches mode for a vertex and not for a component.
            if (prediction[k] < subset.min[k] || prediction[k] > subset.max[k])
                absolute = true;
        }
    }
    // Starts from the true values, which remain in place for skipped components and for those of
    // an absolute vertex whose range is a single value.
    vertex.reconstructed = vertex.values;
    for (uint32_t k = 0; k < m_format.componentCount; ++k) {
        if (Skipped(subset, k))
            continue;
        const Quantiser& quantiser = m_quantiser[m_format.group[k]];
        const float min = subset.min[k], max = subset.max[k];
        const double v = vertex.values.value[k];
        const bool spread = max > min;
        const double extent = static_cast<float>(double(max) - double(min));
        if (absolute) {
            uint32_t q = 0;
            if (spread) {
                // With a range of 0 to 10 and a maxQ of 15, 4.5 scales to 6.75 and is cut to 6.
                const double scaled = std::trunc((v - double(min)) * double(quantiser.maxQ) / extent);
                // Rounding keeps values inside the range; the tests below also hold off NaN.
                q = scaled >= 0.0 ? static_cast<uint32_t>(std::min(scaled, double(quantiser.maxQ))) : 0;
                vertex.reconstructed.value[k] = DequantiseAbsolute(min, max, q, quantiser);
            }
            vertex.quantised[k] = q;
        } else {
            int32_t r = 0;
            if (spread) {
                const float scale = static_cast<float>(double(quantiser.maxQ) / extent);
                // The signed range of the width: 4 bits give a limit of 7 and residuals from -8 to
                // 7.
                const double limit = double((uint32_t(1) << (quantiser.bits - 1)) - 1);
                // Value and prediction both lie in the range, so their difference can be a whole
                // extent up or down; the factor 0.5 fits that into the signed range. With maxQ 15
                // and extent 10, a value of 9 predicted as 2 gives 7 * 1.5 * 0.5 = 5.25, cut to 5.
                const double scaled = std::trunc((v - double(prediction[k])) * double(scale) * 0.5);
                r = scaled >= -limit - 1 ? static_cast<int32_t>(std::min(scaled, limit)) : 0;
                if (scaled < -limit - 1)
                    r = static_cast<int32_t>(-limit - 1);
                vertex.reconstructed.value[k] = ApplyResidual(prediction[k], r, ResidualStep(min, max, quantiser));
            } else {
                // The prediction passed the range test and the range is a single value, so the
                // prediction is that value.
                vertex.reconstructed.value[k] = prediction[k];
            }
            // Two's complement in the quantiser's width: -3 in 4 bits becomes 13, which the
            // decoder's SignExtend turns back into -3.
            vertex.quantised[k] = static_cast<uint32_t>(r) & ((uint32_t(1) << quantiser.bits) - 1);
        }
    }
    corner.kind = absolute ? CornerKind::kAbsolute : CornerKind::kPredicted;
}

// Walks the corners in stream order and settles how each is written, keeping history and counter
// as the decoder will have them at that corner. It must run after the ranges and links are final,
// and m_vertices must not grow meanwhile, as recent points into it.
void MeshRecordEncoder::EncodeCorners()
{
    // The history holds the last kHistorySize numbers pushed; a number's distance is how many
    // pushes ago its latest push was, found through the count of pushes at each number's latest.
    std::vector<uint32_t> latestPush(m_vertices.size(), 0);  // 0: never pushed
    uint32_t pushes = 0;
    // 16 bits wide, so that it wraps where the decoder's counter does.
    uint16_t counter = 0;
    auto push = [&](uint32_t number) { latestPush[number] = ++pushes; };
    for (EncodedSubset& subset : m_subsets) {
        size_t next = 0;
        for (uint32_t length : subset.stripLengths) {
            const WorkingVertex* recent[3] = {nullptr, nullptr, nullptr};  // corners j-1, j-2, j-3
            for (uint32_t j = 0; j < length + 2; ++j) {
                EncodedCorner& corner = subset.corners[next++];
                EncoderVertex& vertex = m_vertices[corner.vertex];
                // A first appearance with values that no earlier vertex has: the only case in
                // which components are written.
                if (vertex.link < 0 && corner.isNew) {
                    const WorkingVertex* a = recent[0];
                    const WorkingVertex* b = recent[1] ? recent[1] : a;
                    const WorkingVertex* c = recent[2] ? recent[2] : b;
                    EncodeNewVertex(subset, corner, j, a, b, c);
                    push(corner.vertex);
                    ++counter;
                } else {
                    // A linked vertex is written through the vertex it equals. Its first
                    // appearance is a duplicate, which makes the decoder give it a number and
                    // keeps the numbering in step; later ones are plain references to the linked
                    // vertex.
                    const uint32_t referenced = vertex.link >= 0 ? static_cast<uint32_t>(vertex.link) : corner.vertex;
                    corner.duplicate = vertex.link >= 0 && corner.isNew;
                    // The counter moves before the offset below is taken from it, in the decoder's
                    // order.
                    if (corner.duplicate)
                        ++counter;
                    corner.kind = CornerKind::kFarReference;
                    // Distance 0 is the latest push. After 12 pushes, a number last pushed as the
                    // 10th is at distance 2, where the decoder's ring finds it. This has to be
                    // worked out before the push below, which would make it 0.
                    if (latestPush[referenced] != 0 && pushes - latestPush[referenced] < kHistorySize) {
                        corner.kind = CornerKind::kHistoryHit;
                        corner.code = pushes - latestPush[referenced];
                    }
                    if (corner.kind == CornerKind::kFarReference) {
                        // Modulo 65536, as the decoder undoes it: with the counter at 10, vertex 7
                        // gets offset 3, and 10 - 3 leads back to 7.
                        corner.code = static_cast<uint16_t>(counter - referenced);
                        m_largestFarOffset = std::max(m_largestFarOffset, corner.code);
                    }
                    // Pushes the vertex referred to, even for a duplicate, as the decoder does
                    // with its ring.
                    push(referenced);
                    // The linked vertex was encoded earlier, so its reconstructed values are ready
                    // to be taken over.
                    if (vertex.link >= 0)
                        vertex.reconstructed = m_vertices[referenced].reconstructed;
                }
                const uint32_t shown = vertex.link >= 0 ? static_cast<uint32_t>(vertex.link) : corner.vertex;
                recent[2] = recent[1];
                recent[1] = recent[0];
                recent[0] = &m_vertices[shown].reconstructed;
            }
        }
    }
}

// Runs the passes, builds the code tables and writes the record. The outputs are set at the very
// end, so a failure leaves them as they came in; the finished record belongs to the caller.
HRESULT MeshRecordEncoder::Encode(uint32_t partCount, const ModelPart* parts, ID3DXMesh* mesh, uint32_t meshIndex,
                                  bool singleTextureSet, bool dropUntexturedCoords, uint8_t** outRecord,
                                  uint32_t* outSize, uint32_t* outFirstStripSize)
{
    const DWORD fvf = mesh->GetFVF();
    m_sourceLayout = d3dx8::DescribeVertexFormat(fvf);
    // The source layout stays that of the mesh, whose stride and colour offsets are needed for
    // reading, while the record's format may be cut down to the first texture set.
    m_recordFvf = fvf;
    if (singleTextureSet && m_sourceLayout.texCount > 1)
        m_recordFvf = (fvf & ~DWORD(D3DFVF_TEXCOUNT_MASK)) | D3DFVF_TEX1;
    if (!m_sourceLayout.valid || !DescribeRecordVertexFormat(m_recordFvf, m_format))
        return E_FAIL;
    // Without texture components there is nothing to drop, and the subset headers carry no flag
    // bit.
    m_dropUntextured = dropUntexturedCoords && m_format.groupSize[kTexCoordGroup] > 0;

    // Strips come with 16-bit indices, and the record numbers its vertices in 16 bits.
    const uint32_t vertexCount = mesh->GetNumVertices();
    if (vertexCount > kMaxVertices)
        return E_FAIL;
    BYTE* vertices = nullptr;
    const HRESULT locked = mesh->LockVertexBuffer(D3DLOCK_READONLY, &vertices);
    if (FAILED(locked))
        return locked == E_OUTOFMEMORY ? E_OUTOFMEMORY : E_FAIL;
    // The model's mesh is unlocked whatever the collection throws: a buffer left locked could
    // never be saved again.
    HRESULT collected = E_FAIL;
    try {
        collected = CollectSubsets(partCount, parts, mesh, meshIndex, vertices, vertexCount, m_sourceLayout.size);
    } catch (...) {
        mesh->UnlockVertexBuffer();
        throw;
    }
    mesh->UnlockVertexBuffer();
    if (FAILED(collected))
        return collected;
    // The header counts subsets in 16 bits. A longest strip of 0 means that there is no triangle
    // to store; in a record, the decoder would take length 0 for an instance strip.
    if (m_subsets.size() > 0xFFFF || m_longestStrip == 0)
        return E_FAIL;

    // The order is fixed: EncodeCorners quantises with the ranges and follows the links.
    ComputeRanges();
    LinkEqualVertices();
    EncodeCorners();

    // The value streams, in stream order.
    std::vector<uint32_t> escapes, historyCodes, stripLengths, residuals[3];
    // Predicted vertices since the last escape. It is not reset between strips or subsets, since
    // the decoder's run is not either.
    uint32_t run = 0;
    for (const EncodedSubset& subset : m_subsets) {
        size_t next = 0;
        for (uint32_t length : subset.stripLengths) {
            stripLengths.push_back(length);
            for (uint32_t j = 0; j < length + 2; ++j) {
                const EncodedCorner& corner = subset.corners[next++];
                switch (corner.kind) {
                case CornerKind::kPredicted:
                    ++run;
                    for (uint32_t k = 0; k < m_format.componentCount; ++k) {
                        if (!Skipped(subset, k))
                            residuals[m_format.group[k]].push_back(m_vertices[corner.vertex].quantised[k]);
                    }
                    break;
                case CornerKind::kAbsolute:
                    // The decoder takes the first corner of a strip as absolute unasked, so an
                    // entry is needed only further in. An absolute vertex that directly follows
                    // another such one gets the entry 0.
                    if (j > 0) {
                        escapes.push_back(run);
                        run = 0;
                    }
                    break;
                case CornerKind::kHistoryHit:
                    historyCodes.push_back(corner.code + (corner.duplicate ? kDuplicateCode : 0));
                    break;
                // Far references are written as raw bits and need no table.
                case CornerKind::kFarReference: break;
                }
            }
        }
    }

    CompressedMeshHeader header{};
    header.version = kCompressedMeshVersion;
    header.vertexFormat = m_recordFvf;
    header.longestStrip = m_longestStrip;
    header.escapeCount = static_cast<uint32_t>(escapes.size());
    header.subsetCount = static_cast<uint16_t>(m_subsets.size());
    header.vertexCount = static_cast<uint16_t>(m_vertices.size());
    // At least 1 bit when there are entries, even if they are all 0, because the decoder refuses
    // to decode values of width 0.
    header.escapeRunBits = static_cast<uint8_t>(
        escapes.empty() ? 0 : std::max<uint32_t>(1, BitLength(*std::max_element(escapes.begin(), escapes.end()))));
    header.stripCountBits = static_cast<uint8_t>(BitLength(m_largestStripCount));
    header.indexCountBits = static_cast<uint8_t>(BitLength(m_largestIndexCount));
    header.farReferenceBits = static_cast<uint8_t>(BitLength(m_largestFarOffset));
    header.positionBits = static_cast<uint8_t>(m_quantiser[kPositionGroup].bits);
    header.weightBits = static_cast<uint8_t>(m_quantiser[kWeightGroup].bits);
    header.texCoordBits = static_cast<uint8_t>(m_quantiser[kTexCoordGroup].bits);
    header.historyBits = static_cast<uint8_t>(kWriterHistoryBits);
    if (m_dropUntextured)
        header.sectionFlags |= kMeshFlagNoTexCoordBits;

    // Sections 0..5: escapes, strip lengths, history codes, position, weight and texture residuals.
    StreamTable tables[6];
    const std::vector<uint32_t>* items[6] = {&escapes,       &stripLengths,  &historyCodes,
                                             &residuals[0], &residuals[1], &residuals[2]};
    const uint32_t widths[6] = {header.escapeRunBits,
                                BitLength(m_longestStrip),
                                kWriterHistoryBits,
                                m_quantiser[kPositionGroup].bits,
                                m_quantiser[kWeightGroup].bits,
                                m_quantiser[kTexCoordGroup].bits};
    std::vector<uint8_t> sections;
    for (uint32_t i = 0; i < 6; ++i) {
        // An empty stream gets neither a section nor a flag. None of its values occur, so the
        // writing loop does not ask for the missing table.
        if (items[i]->empty())
            continue;
        if (const HRESULT built = tables[i].Build(*items[i], widths[i]); FAILED(built))
            return built == E_OUTOFMEMORY ? E_OUTOFMEMORY : E_FAIL;
        header.sectionFlags |= MeshSectionFlag(i);
        const size_t at = sections.size();
        sections.resize(at + 4 + tables[i].size);
        // The length precedes the table and does not include its own 4 bytes, which is how
        // ReadPreamble steps over the sections.
        StoreU32(sections.data() + at, tables[i].size);
        std::memcpy(sections.data() + at + 4, tables[i].blob, tables[i].size);
    }

    std::vector<uint8_t> stream;
    uint64_t bit = 0;
    bool failed = false;
    // Failures gather in one flag, tested after the last bit and before the record is allocated.
    auto coded = [&](uint32_t section, uint32_t value) {
        failed |= FAILED(EncodeItem(tables[section].table, &value, &stream, &bit, nullptr));
    };
    auto raw = [&](uint32_t value, uint32_t n) { WriteBits(stream, bit, value, n); };
    for (uint32_t entry : escapes)
        coded(0, entry);
    for (const EncodedSubset& subset : m_subsets) {
        raw(static_cast<uint32_t>(subset.stripLengths.size()), header.stripCountBits);
        raw(subset.indexCount, header.indexCountBits);
        if (m_dropUntextured)
            raw(subset.noTexCoords ? 1 : 0, 1);
    }
    uint32_t firstStripSize = 0;
    for (const EncodedSubset& subset : m_subsets) {
        for (uint32_t k = 0; k < m_format.componentCount; ++k) {
            if (Skipped(subset, k))
                continue;
            // Smallest and largest alternate component by component, in the order DecodeSubset
            // reads them.
            raw(FloatBits(subset.min[k]), 32);
            raw(FloatBits(subset.max[k]), 32);
        }
        for (int32_t id : subset.ids)
            raw(static_cast<uint32_t>(id) & 0xFFFF, 16);
        size_t next = 0;
        for (uint32_t length : subset.stripLengths) {
            coded(1, length);
            for (uint32_t j = 0; j < length + 2; ++j) {
                const EncodedCorner& corner = subset.corners[next++];
                const EncoderVertex& vertex = m_vertices[corner.vertex];
                switch (corner.kind) {
                case CornerKind::kAbsolute:
                    raw(0, 1);
                    for (uint32_t k = 0; k < m_format.componentCount; ++k) {
                        if (!Skipped(subset, k))
                            raw(vertex.quantised[k], m_quantiser[m_format.group[k]].bits);
                    }
                    break;
                case CornerKind::kPredicted:
                    raw(0, 1);
                    for (uint32_t k = 0; k < m_format.componentCount; ++k) {
                        // Residual tables start at section 3 in group order: positions 3, weights
                        // 4, texture coordinates 5.
                        if (!Skipped(subset, k))
                            coded(3 + m_format.group[k], vertex.quantised[k]);
                    }
                    break;
                case CornerKind::kHistoryHit:
                    // The first bit says that the corner is a reference, the second that it is a
                    // near one.
                    raw(1, 1);
                    raw(0, 1);
                    coded(2, corner.code + (corner.duplicate ? kDuplicateCode : 0));
                    break;
                case CornerKind::kFarReference:
                    // Reference bit, far bit, duplicate flag and offset, in the order DecodeStrip
                    // expects; it needs the flag before it can apply the offset.
                    raw(1, 1);
                    raw(1, 1);
                    raw(corner.duplicate ? 1 : 0, 1);
                    raw(corner.code, header.farReferenceBits);
                    break;
                }
            }
            // Bytes from the start of the record that hold everything up to the end of the first
            // strip, with the byte in progress counted whole: 17 bits of stream count as 3 bytes.
            // The result is never 0, so 0 can mean that it is not set yet.
            if (firstStripSize == 0)
                firstStripSize = kCompressedMeshHeaderSize + static_cast<uint32_t>(sections.size() + bit / 8) + 1;
        }
    }
    if (failed)
        return E_FAIL;

    const uint64_t payloadBits = uint64_t(sections.size()) * 8 + bit;
    // The header states the payload, sections and stream together, as a 32-bit number of bits.
    if (payloadBits > 0xFFFFFFFFu)
        return E_FAIL;
    header.payloadBits = static_cast<uint32_t>(payloadBits);
    // A last partial byte is stored whole: 17 bits take 3 bytes.
    const uint32_t size = kCompressedMeshHeaderSize + static_cast<uint32_t>((payloadBits + 7) / 8);
    auto* record = AllocateEngineArrayOf<uint8_t>(size);
    if (!record)
        return E_OUTOFMEMORY;
    WriteCompressedMeshHeader(header, record);
    if (!sections.empty())
        std::memcpy(record + kCompressedMeshHeaderSize, sections.data(), sections.size());
    if (!stream.empty())
        std::memcpy(record + kCompressedMeshHeaderSize + sections.size(), stream.data(), stream.size());
    *outRecord = record;
    *outSize = size;
    if (outFirstStripSize)
        *outFirstStripSize = firstStripSize;
    return S_OK;
}

}  // namespace

// Clears the outputs before checking the arguments, so they are null or 0 after a failure, and
// runs a fresh encoder. A std::bad_alloc from the passes comes back as E_OUTOFMEMORY.
HRESULT EncodeCompressedMesh(uint32_t positionBits, uint32_t weightBits, uint32_t texCoordBits, uint32_t partCount,
                             const ModelPart* parts, ID3DXMesh* mesh, uint32_t meshIndex, bool singleTextureSet,
                             bool dropUntexturedCoords, uint8_t** record, uint32_t* size, uint32_t* firstStripSize)
{
    if (record)
        *record = nullptr;
    if (size)
        *size = 0;
    if (firstStripSize)
        *firstStripSize = 0;
    // Null parts are accepted only with a count of 0, and firstStripSize may be left out.
    if (!mesh || !record || !size || (partCount && !parts))
        return E_INVALIDARG;
    // Covers the whole encoding, as the reconstructed values must match what the decoder computes
    // under the same scope.
    CodecFloatingPointScope floatingPoint;
    try {
        auto encoder = std::make_unique<MeshRecordEncoder>(positionBits, weightBits, texCoordBits);
        return encoder->Encode(partCount, parts, mesh, meshIndex, singleTextureSet, dropUntexturedCoords, record,
                               size, firstStripSize);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
