/*
 * Turns one compressed mesh record back into an indexed D3DX triangle mesh. The preamble comes
 * first, since its header fixes the bit widths and its sections supply the code tables that later
 * reads need; the rest is one bit stream, read strictly forward, subset by subset and strip by
 * strip. A corner is a new vertex, a copy of an earlier one or a reference to one, so the vertex
 * list, the ring of recent numbers and the vertex counter must advance just as they did when the
 * record was written. A failure after the preamble ends the decoding, and the mesh is built from
 * the triangles complete by then.
 */
#include "engine/import/MeshDecoder.h"

#include "engine/import/BitStream.h"
#include "engine/core/ByteOrder.h"
#include "engine/import/CodecFloatingPoint.h"
#include "engine/import/HuffmanCodeTable.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace {

// Widest field one read can return, since values come back in a uint32_t.
constexpr uint32_t kMaxRawBits = 32;
constexpr uint32_t kMaxQuantiserBits = 16;
// Signed numbers of this width run from -8192 to 8191, so dividing by the scale below maps 8191 to
// exactly 1.
constexpr uint32_t kInstanceRotationBits = 14;
constexpr float kInstanceRotationScale = 8191.0f;

// A subset's header as the preamble lists it.
struct SubsetHeader {
    uint32_t stripCount = 0;
    uint32_t indexCount = 0;
    bool noTexCoords = false;
};

// A subset during decoding and afterwards, when BuildMesh walks its strips. After a failure the
// last strip may be shorter than its stated length; its finished triangles still count.
struct DecodedSubset {
    uint32_t stripCount = 0;
    uint32_t indexCount = 0;
    bool noTexCoords = false;
    float min[kMaxRecordComponents] = {};
    float max[kMaxRecordComponents] = {};
    // Corners decoded so far over all strips. DecodeStrip stops at indexCount, which keeps a
    // damaged strip length from running on.
    uint64_t corners = 0;
    // Vertex number of every corner, strip by strip.
    std::vector<std::vector<uint16_t>> strips;
};

// Works in a fixed order: ReadPreamble, then DecodeSubsets if that succeeded, then BuildMesh. One
// object serves one record, because the bit position, ring, counters and lists carry on from call
// to call and are not reset.
class MeshRecordDecoder {
public:
    // Copies neither argument, so the record and the statistics must outlive the decoder. The
    // statistics grow as bits are read and are therefore meaningful even when decoding stops part
    // way.
    MeshRecordDecoder(const uint8_t* record, uint32_t size, CompressedMeshStatistics& statistics)
        : m_record(record), m_size(size), m_stats(statistics)
    {
    }
    ~MeshRecordDecoder()
    {
        for (CodeTable*& table : m_tables)
            FreeCodeTable(&table);
    }
    // A copy would free the same code tables twice.
    MeshRecordDecoder(const MeshRecordDecoder&) = delete;
    MeshRecordDecoder& operator=(const MeshRecordDecoder&) = delete;

    // Header, sections, escape list and subset headers; false when the record cannot be read.
    bool ReadPreamble(uint32_t maxVersion);
    // Ranges, source ids and strips of every subset, up to the first failure.
    void DecodeSubsets(std::vector<int32_t>* sourceIds);
    ID3DXMesh* BuildMesh(IDirect3DDevice8* device, DWORD options, uint32_t attributeBase) const;

    uint32_t FaceCount() const { return m_faceCount; }
    uint32_t ReachedSubsets() const { return m_reachedSubsets; }
    uint32_t VertexCount() const { return m_nextVertex; }

private:
    bool ReadRaw(uint32_t bits, uint32_t& value, uint64_t& tally);
    bool ReadFloat(float& value, uint64_t& tally);
    bool ReadCoded(uint32_t section, uint32_t width, uint32_t& value, uint64_t& tally);
    bool DecodeSubset(uint32_t index, std::vector<int32_t>* sourceIds);
    bool DecodeStrip(DecodedSubset& subset, uint32_t stripIndex);
    bool ReadInstanceMatrix(const DecodedSubset& subset, const std::vector<uint16_t>& source, float matrix[4][4]);
    bool DecodeNewVertex(const DecodedSubset& subset, const std::vector<uint16_t>& strip, uint32_t j,
                         WorkingVertex& vertex);
    bool NewVertexNumber(uint16_t& number);
    void Push(uint16_t number);

    const uint8_t* m_record;
    uint32_t m_size;
    CompressedMeshStatistics& m_stats;
    CompressedMeshHeader m_header{};
    RecordVertexFormat m_format{};
    Quantiser m_quantiser[3]{};
    // Null where the header flags no section. ReadCoded fails on a null table, while a missing
    // table 3 makes new vertices absolute.
    CodeTable* m_tables[kMeshSectionCount] = {};
    const uint8_t* m_stream = nullptr;
    size_t m_streamLength = 0;
    // Next bit to read in m_stream, shared by raw and coded reads.
    uint64_t m_bit = 0;

    // Each entry is the number of predicted vertices that precede the next absolute one, not
    // counting absolute vertices that open a strip.
    std::vector<uint32_t> m_escapes;
    size_t m_escapePosition = 0;
    uint32_t m_predictedRun = 0;
    // The lists below grow as the stream fills them, not to the counts the header states: a
    // damaged header's 16-bit counts would otherwise cost megabytes before the first read fails.
    std::vector<SubsetHeader> m_subsetHeaders;
    std::vector<DecodedSubset> m_subsets;  // those decoding was started on
    uint32_t m_reachedSubsets = 0;
    std::vector<WorkingVertex> m_vertices;  // the vertices made so far, at most the header's count
    // Equals m_vertices.size(); a reference is valid only below it.
    uint32_t m_nextVertex = 0;
    // Numbers of recently used vertices, with the latest at m_ringPosition. The size is a power of
    // two.
    std::vector<uint16_t> m_ring;
    uint32_t m_ringPosition = 0;
    // Counts new and duplicated vertices modulo 65536; far references are measured back from it.
    uint16_t m_vertexCounter = 0;
    // Triangles with three different vertex numbers. It sizes the mesh, so DecodeStrip must count
    // with the same test BuildMesh applies when it writes them.
    uint32_t m_faceCount = 0;
};

// Reads a plain field and adds its width to the tally, which stays as it was when the read fails.
bool MeshRecordDecoder::ReadRaw(uint32_t bits, uint32_t& value, uint64_t& tally)
{
    if (!ReadBits(m_stream, m_streamLength, m_bit, bits, value))
        return false;
    tally += bits;
    return true;
}

bool MeshRecordDecoder::ReadFloat(float& value, uint64_t& tally)
{
    uint32_t bits = 0;
    if (!ReadRaw(32, bits, tally))
        return false;
    value = BitsToFloat(bits);
    return true;
}

// Decodes one value through a section's table. The width is that of the values the table codes,
// while the tally grows by the length of the code itself. A section the record lacks, or a width
// of 0, is a failed read.
bool MeshRecordDecoder::ReadCoded(uint32_t section, uint32_t width, uint32_t& value, uint64_t& tally)
{
    const CodeTable* table = m_tables[section];
    if (!table || width == 0 || width > kMaxRawBits || m_streamLength == 0)
        return false;
    uint8_t out[4] = {};
    uint32_t used = 0;
    if (FAILED(DecodeItem(table, out, width, m_stream, m_streamLength, &m_bit, &used)))
        return false;
    value = LoadU32(out);
    tally += used;
    return true;
}

// Checks the header's widths before one of them is used, loads the code tables, and reads the
// escape list and subset headers from the start of the bit stream. On success m_bit stands at the
// first subset's ranges, where DecodeSubsets goes on.
bool MeshRecordDecoder::ReadPreamble(uint32_t maxVersion)
{
    if (m_size < kCompressedMeshHeaderSize)
        return false;
    ReadCompressedMeshHeader(m_record, m_header);
    const CompressedMeshHeader& h = m_header;
    if (h.version > maxVersion || h.version > kCompressedMeshVersion)
        return false;
    if (!DescribeRecordVertexFormat(h.vertexFormat, m_format))
        return false;
    const uint32_t bits[3] = {h.positionBits, h.weightBits, h.texCoordBits};
    for (uint32_t g = 0; g < 3; ++g) {
        // A group the vertex format uses needs 1 to 16 bits. An unused group may state any width
        // and gets one bit below, so that MakeQuantiser is still given a width in range.
        if (m_format.groupSize[g] > 0 && (bits[g] == 0 || bits[g] > kMaxQuantiserBits))
            return false;
        m_quantiser[g] = MakeQuantiser(bits[g] == 0 || bits[g] > kMaxQuantiserBits ? 1 : bits[g]);
    }
    // The ring size is a shift by historyBits - 1, so 0 would be an invalid shift; a maximum of 16
    // bits holds the ring to 32768 entries.
    if (h.historyBits == 0 || h.historyBits > kMaxQuantiserBits || h.escapeRunBits > kMaxRawBits ||
        h.stripCountBits > kMaxRawBits || h.indexCountBits > kMaxRawBits || h.farReferenceBits > kMaxRawBits)
        return false;
    // Every escape entry stands for an absolute vertex.
    if (h.escapeCount > h.vertexCount)
        return false;

    // Kept in 64 bits so that adding to it cannot wrap before the comparison with m_size.
    uint64_t offset = kCompressedMeshHeaderSize;
    // A section is a 4-byte length and that many bytes of table. The length is compared with what
    // remains behind it, so a table cannot reach past the record.
    for (uint32_t i = 0; i < kMeshSectionCount; ++i) {
        if (!(h.sectionFlags & MeshSectionFlag(i)))
            continue;
        if (offset + 4 > m_size)
            return false;
        const uint32_t length = LoadU32(m_record + offset);
        offset += 4;
        if (length > m_size - offset)
            return false;
        const HRESULT read = ReadCodeTable(m_record + offset, length, &m_tables[i]);
        if (read == E_OUTOFMEMORY)
            throw std::bad_alloc();  // as the decoder's own lists do: not damage
        if (FAILED(read))
            return false;
        offset += length;
        m_stats.sectionBits += 32 + uint64_t(length) * 8;
    }
    m_stream = m_record + offset;
    m_streamLength = m_size - offset;

    if (m_tables[0]) {
        for (uint32_t i = 0; i < h.escapeCount; ++i) {
            uint32_t entry = 0;
            if (!ReadCoded(0, h.escapeRunBits, entry, m_stats.escapeBits))
                return false;
            m_escapes.push_back(entry);
        }
    }
    // Headers of no bits are all empty and are not stored (every subset still costs its ranges).
    const bool emptyHeaders =
        h.stripCountBits == 0 && h.indexCountBits == 0 && !(h.sectionFlags & kMeshFlagNoTexCoordBits);
    for (uint32_t i = 0; i < h.subsetCount && !emptyHeaders; ++i) {
        SubsetHeader subset;
        uint32_t flag = 0;
        if (!ReadRaw(h.stripCountBits, subset.stripCount, m_stats.subsetHeaderBits) ||
            !ReadRaw(h.indexCountBits, subset.indexCount, m_stats.subsetHeaderBits))
            return false;
        // The flag bit is in the stream only if the header says so; otherwise the subsets keep
        // their texture coordinates.
        if ((h.sectionFlags & kMeshFlagNoTexCoordBits) && !ReadRaw(1, flag, m_stats.subsetHeaderBits))
            return false;
        subset.noTexCoords = flag != 0;
        m_subsetHeaders.push_back(subset);
    }
    // Slots not pushed yet hold 0xFFFF. The vertex count is at most 65535, so this number is never
    // below m_nextVertex and a reference to an empty slot is refused.
    m_ring.assign(size_t(1) << (h.historyBits - 1), 0xFFFF);
    // Every vertex takes at least a bit of the stream, so the list is set aside once for what the
    // header states as far as the stream can hold it.
    m_vertices.reserve(static_cast<size_t>(std::min<uint64_t>(h.vertexCount, uint64_t(m_streamLength) * 8)));
    return true;
}

// Stops at the first subset that fails: the stream stores no bit lengths for subsets, so the start
// of the next one would be unknown.
void MeshRecordDecoder::DecodeSubsets(std::vector<int32_t>* sourceIds)
{
    for (uint32_t s = 0; s < m_header.subsetCount; ++s) {
        if (!DecodeSubset(s, sourceIds))
            return;
    }
}

bool MeshRecordDecoder::DecodeSubset(uint32_t index, std::vector<int32_t>* sourceIds)
{
    // Headers that would all be zero are not kept, so a missing one means a subset without strips.
    // It still reads its ranges and takes an attribute id.
    const SubsetHeader header = index < m_subsetHeaders.size() ? m_subsetHeaders[index] : SubsetHeader{};
    DecodedSubset& subset = m_subsets.emplace_back();
    subset.stripCount = header.stripCount;
    subset.indexCount = header.indexCount;
    subset.noTexCoords = header.noTexCoords;
    const uint32_t texFirst = m_format.groupSize[kPositionGroup] + m_format.groupSize[kWeightGroup];
    for (uint32_t c = 0; c < m_format.componentCount; ++c) {
        // Texture components follow positions and weights, so the first of them ends the loop for
        // a subset that has none.
        if (c >= texFirst && subset.noTexCoords)
            break;
        if (!ReadFloat(subset.min[c], m_stats.rangeBits) || !ReadFloat(subset.max[c], m_stats.rangeBits))
            return false;
    }
    // Records before version 2 store no ids; the subset's own index then serves as the first one.
    int32_t ids[3] = {static_cast<int32_t>(index), -1, -1};
    if (m_header.version >= 2) {
        for (int32_t& id : ids) {
            uint32_t value = 0;
            if (!ReadRaw(16, value, m_stats.rangeBits))
                return false;
            id = value == 0xFFFF ? -1 : static_cast<int32_t>(value);
        }
    }
    if (sourceIds)
        sourceIds->insert(sourceIds->end(), ids, ids + 3);
    // Counted once ranges and ids are complete, which keeps the count equal to the number of id
    // triples read, and before the strips, so a subset cut short inside a strip still has its
    // attribute id.
    ++m_reachedSubsets;
    for (uint32_t st = 0; st < subset.stripCount; ++st) {
        if (!DecodeStrip(subset, st))
            return false;
    }
    return true;
}

// Appends an empty vertex and hands out its number, or fails at the header's count. The append may
// move m_vertices, so no reference into it may be held across this call.
bool MeshRecordDecoder::NewVertexNumber(uint16_t& number)
{
    if (m_nextVertex >= m_header.vertexCount)
        return false;
    m_vertices.emplace_back();
    number = static_cast<uint16_t>(m_nextVertex++);
    return true;
}

// Advances and then writes, so the latest number is at distance 0 and the one before it at
// distance 1.
void MeshRecordDecoder::Push(uint16_t number)
{
    m_ringPosition = (m_ringPosition + 1) % m_ring.size();
    m_ring[m_ringPosition] = number;
}

// Reads the transform of an instance strip: two components each of two rotation rows, a
// translation in quantised steps, three flags and, if flagged, a scale. The matrix is for row
// vectors, with the translation in row 3.
bool MeshRecordDecoder::ReadInstanceMatrix(const DecodedSubset& subset, const std::vector<uint16_t>& source,
                                           float matrix[4][4])
{
    uint64_t& tally = m_stats.instanceBits;
    float u[4];
    for (float& value : u) {
        uint32_t raw = 0;
        if (!ReadRaw(kInstanceRotationBits, raw, tally))
            return false;
        value = static_cast<float>(SignExtend(raw, kInstanceRotationBits)) / kInstanceRotationScale;
    }
    int32_t t[3];
    for (int32_t& value : t) {
        uint32_t raw = 0;
        if (!ReadRaw(m_header.positionBits, raw, tally))
            return false;
        // Signed in the width of a position: with 10 bits, a raw 1023 is -1.
        value = SignExtend(raw, m_header.positionBits);
    }
    uint32_t negate0 = 0, negate1 = 0, hasScale = 0;
    if (!ReadRaw(1, negate0, tally) || !ReadRaw(1, negate1, tally) || !ReadRaw(1, hasScale, tally))
        return false;
    float scale = 1.0f;
    if (hasScale && !ReadFloat(scale, tally))
        return false;

    // The rows are unit vectors, so the third component follows from the other two except for its
    // sign: 0.6 and 0 give 0.8, or -0.8 with the bit set. Rounding can push the radicand below
    // zero, where the root would be NaN, hence the clamp.
    auto depth = [](float a, float b, uint32_t negate) {
        const float radicand = 1.0f - a * a - b * b;
        const float z = radicand > 0.0f ? std::sqrt(radicand) : 0.0f;
        return negate ? -z : z;
    };
    const float row0[3] = {u[0], u[1], depth(u[0], u[1], negate0)};
    const float row1[3] = {u[2], u[3], depth(u[2], u[3], negate1)};
    // The cross product of the other two rows, so it costs no bits: (1, 0, 0) and (0, 1, 0) give
    // (0, 0, 1).
    const float row2[3] = {row0[1] * row1[2] - row0[2] * row1[1], row0[2] * row1[0] - row1[2] * row0[0],
                           row1[1] * row0[0] - row0[1] * row1[0]};
    std::memset(matrix, 0, sizeof(float) * 16);
    for (int k = 0; k < 3; ++k) {
        matrix[0][k] = row0[k] * scale;
        matrix[1][k] = row1[k] * scale;
        matrix[2][k] = row2[k] * scale;
    }
    matrix[3][3] = 1.0f;
    // The first vertex of the source strip stays in place, moved by the stored translation.
    const WorkingVertex& first = m_vertices[source.front()];
    // Solves for the translation that carries the first vertex p to p + d. On one axis with p =
    // 10, scale 2, no turn and d = 1, turned is 20 and the translation is 10 + 1 - 20 = -9;
    // applying the matrix to p then gives 20 - 9 = 11.
    for (int k = 0; k < 3; ++k) {
        const float d = static_cast<float>(t[k]) * (subset.max[k] - subset.min[k]) * 2.0f *
                        m_quantiser[kPositionGroup].inv;
        const float turned = first.value[0] * matrix[0][k] + first.value[1] * matrix[1][k] +
                             first.value[2] * matrix[2][k];
        matrix[3][k] = first.value[k] + d - turned;
    }
    return true;
}

// Reads the components of a vertex not seen before. The strip must hold exactly the j corners
// before this one. No number is given out here: DecodeStrip does that once the components are
// complete, so a vertex cut short by the end of the data is not counted.
bool MeshRecordDecoder::DecodeNewVertex(const DecodedSubset& subset, const std::vector<uint16_t>& strip, uint32_t j,
                                        WorkingVertex& vertex)
{
    const uint32_t texFirst = m_format.groupSize[kPositionGroup] + m_format.groupSize[kWeightGroup];
    bool absolute = j == 0 || !m_tables[3];
    // An escape is due when the run of predicted vertices reaches its entry, and the run carries
    // on across strips and subsets. Entries 2, 0 mean two predicted vertices, an absolute one, and
    // straight after it another absolute one. A strip's first corner uses up no entry.
    if (!absolute && m_escapePosition < m_escapes.size() && m_escapes[m_escapePosition] == m_predictedRun) {
        absolute = true;
        ++m_escapePosition;
        m_predictedRun = 0;
    }
    if (absolute) {
        for (uint32_t c = 0; c < m_format.componentCount; ++c) {
            if (c >= texFirst && subset.noTexCoords)
                break;
            const Quantiser& quantiser = m_quantiser[m_format.group[c]];
            uint32_t q = 0;
            if (!ReadRaw(quantiser.bits, q, m_stats.absoluteVertexBits))
                return false;
            vertex.value[c] = DequantiseAbsolute(subset.min[c], subset.max[c], q, quantiser);
        }
        ++m_stats.absoluteVertices;
        return true;
    }
    ++m_predictedRun;
    const WorkingVertex& a = m_vertices[strip[j - 1]];
    // Near the start of a strip the nearest earlier corner fills in for those that do not exist.
    // EncodeCorners makes the same substitution, and the two must agree.
    const WorkingVertex& b = j >= 2 ? m_vertices[strip[j - 2]] : a;
    const WorkingVertex& c3 = j >= 3 ? m_vertices[strip[j - 3]] : b;
    static constexpr uint32_t kSectionOfGroup[3] = {3, 4, 5};
    for (uint32_t c = 0; c < m_format.componentCount; ++c) {
        if (c >= texFirst && subset.noTexCoords)
            break;
        const ComponentGroup group = m_format.group[c];
        const Quantiser& quantiser = m_quantiser[group];
        uint32_t raw = 0;
        if (!ReadCoded(kSectionOfGroup[group], quantiser.bits, raw, m_stats.predictedVertexBits))
            return false;
        // Works from decoded values and the parity of j, as EncodeNewVertex does. A difference
        // between the two sides would spread to the vertices predicted from this one.
        const float p = PredictComponent(a.value[c], b.value[c], c3.value[c], (j & 1) != 0);
        vertex.value[c] = ApplyResidual(p, SignExtend(raw, quantiser.bits),
                                        ResidualStep(subset.min[c], subset.max[c], quantiser));
    }
    ++m_stats.predictedVertices;
    return true;
}

// Decodes one strip of length triangles, which has length + 2 corners. On failure the corners read
// so far stay in the strip, and the triangles they complete are already counted.
bool MeshRecordDecoder::DecodeStrip(DecodedSubset& subset, uint32_t stripIndex)
{
    uint32_t length = 0;
    if (!ReadCoded(1, BitLength(m_header.longestStrip), length, m_stats.stripLengthBits))
        return false;
    float instance[4][4];
    // An instance strip copies an earlier strip of the subset, which is found by index: adding
    // this strip may move the others.
    bool isInstance = false;
    uint32_t sourceIndex = 0;
    if (length == 0) {
        if (!ReadRaw(m_header.stripCountBits, sourceIndex, m_stats.instanceBits) || sourceIndex >= stripIndex ||
            sourceIndex >= subset.strips.size())
            return false;
        const std::vector<uint16_t>& source = subset.strips[sourceIndex];
        // Earlier strips are complete, because a failure ends all decoding, so the source has at
        // least three corners and this length is at least 1.
        length = static_cast<uint32_t>(source.size() - 2);
        if (!ReadInstanceMatrix(subset, source, instance))
            return false;
        isInstance = true;
    } else if (length > 0xFFFFFFFDu) {
        // Here length + 2 would wrap round: 0xFFFFFFFE would give 0 corners.
        return false;
    }
    subset.strips.emplace_back();
    std::vector<uint16_t>& strip = subset.strips.back();
    for (uint32_t j = 0; j < length + 2; ++j) {
        if (subset.corners >= subset.indexCount)
            return false;
        uint32_t isReference = 0;
        if (!ReadRaw(1, isReference, m_stats.referenceBits))
            return false;
        uint16_t number = 0;
        if (!isReference) {
            WorkingVertex vertex{};
            vertex.noTexCoords = subset.noTexCoords;
            if (isInstance) {
                // The new vertex takes over the other components of the matching source corner;
                // only its position is transformed.
                const WorkingVertex& original = m_vertices[subset.strips[sourceIndex][j]];
                vertex = original;
                vertex.noTexCoords = subset.noTexCoords;
                const float* p = original.value;
                float out[4];
                for (int k = 0; k < 4; ++k)
                    out[k] = p[0] * instance[0][k] + p[1] * instance[1][k] + p[2] * instance[2][k] + instance[3][k];
                // The matrix has (0, 0, 0, 1) as its last column, so out[3] is 1 and the division
                // leaves the position unchanged.
                for (int k = 0; k < 3; ++k)
                    vertex.value[k] = out[3] != 0.0f ? out[k] / out[3] : out[k];
            } else if (!DecodeNewVertex(subset, strip, j, vertex)) {
                return false;
            }
            if (!NewVertexNumber(number))
                return false;
            m_vertices[number] = vertex;
            Push(number);
            ++m_vertexCounter;
        } else {
            // A near reference is a distance in the ring, coded through table 2; a far one is a
            // raw offset back from the vertex counter.
            uint32_t isFar = 0;
            if (!ReadRaw(1, isFar, m_stats.referenceBits))
                return false;
            bool duplicate = false;
            uint32_t referenced = 0;
            if (!isFar) {
                uint32_t code = 0;
                if (!ReadCoded(2, m_header.historyBits, code, m_stats.referenceBits))
                    return false;
                // The top bit marks a duplicate and the rest is the distance. With historyBits of
                // 5, code 18 is 16 + 2: a duplicate of the number pushed two pushes before the
                // latest.
                const uint32_t duplicateBit = uint32_t(1) << (m_header.historyBits - 1);
                duplicate = (code & duplicateBit) != 0;
                code &= duplicateBit - 1;
                if (duplicate)
                    ++m_vertexCounter;
                const uint32_t ringSize = static_cast<uint32_t>(m_ring.size());
                // Adding ringSize first keeps the unsigned difference from going below zero: with
                // 16 slots, position 1 and distance 3, the slot is (1 + 16 - 3) % 16 = 14.
                referenced = m_ring[(m_ringPosition + ringSize - code % ringSize) % ringSize];
                ++m_stats.historyHits;
            } else {
                uint32_t flag = 0, offset = 0;
                if (!ReadRaw(1, flag, m_stats.referenceBits))
                    return false;
                duplicate = flag != 0;
                // Counted before the offset is applied, as in the encoder. After 10 vertices,
                // vertex 7 is at offset 3 for a plain reference but at 4 for a duplicate, which
                // has already counted itself.
                if (duplicate)
                    ++m_vertexCounter;
                if (!ReadRaw(m_header.farReferenceBits, offset, m_stats.referenceBits))
                    return false;
                referenced = (m_vertexCounter - offset) & 0xFFFFu;
                ++m_stats.farReferences;
            }
            if (referenced >= m_nextVertex)
                return false;
            if (duplicate) {
                // A duplicate is a vertex of its own with the same values, so it needs a number
                // and counts towards the header's total.
                if (!NewVertexNumber(number))
                    return false;
                m_vertices[number] = m_vertices[referenced];
                ++m_stats.duplicates;
            } else {
                number = static_cast<uint16_t>(referenced);
            }
            // For a duplicate, too, the ring takes the number referred to and not the new one; the
            // encoder's history does the same.
            Push(static_cast<uint16_t>(referenced));
        }
        strip.push_back(number);
        ++subset.corners;
        if (j >= 2) {
            const uint16_t v0 = strip[j - 2], v1 = strip[j - 1], v2 = strip[j];
            if (v0 != v1 && v1 != v2 && v0 != v2)
                ++m_faceCount;
        }
    }
    return true;
}

// Writes the decoded vertices and turns the strips into a triangle list. The caller owns the
// returned mesh and has made sure that there is at least one face.
ID3DXMesh* MeshRecordDecoder::BuildMesh(IDirect3DDevice8* device, DWORD options, uint32_t attributeBase) const
{
    // Memory that runs out throws (the mesh goes with it); another failure gives no mesh.
    const auto failed = [](HRESULT hr) {
        if (hr == E_OUTOFMEMORY)
            throw std::bad_alloc();
        return FAILED(hr);
    };
    ID3DXMesh* made = nullptr;
    if (failed(D3DXCreateMeshFVF(m_faceCount, m_nextVertex, options, m_header.vertexFormat, device, &made)))
        return nullptr;
    struct Releaser {
        void operator()(ID3DXMesh* mesh) const { mesh->Release(); }
    };
    std::unique_ptr<ID3DXMesh, Releaser> held(made);
    ID3DXMesh* mesh = made;
    BYTE* vertices = nullptr;
    if (failed(mesh->LockVertexBuffer(0, &vertices)))
        return nullptr;
    const UINT stride = m_format.layout.size;
    for (uint32_t v = 0; v < m_nextVertex; ++v) {
        BYTE* out = vertices + size_t(v) * stride;
        // Bytes of the vertex format that no record component covers stay zero.
        std::memset(out, 0, stride);
        for (uint32_t c = 0; c < m_format.componentCount; ++c)
            std::memcpy(out + m_format.offset[c], &m_vertices[v].value[c], 4);
    }
    mesh->UnlockVertexBuffer();

    BYTE* indexBytes = nullptr;
    DWORD* attributes = nullptr;
    if (failed(mesh->LockIndexBuffer(0, &indexBytes)))
        return nullptr;
    if (failed(mesh->LockAttributeBuffer(0, &attributes))) {
        mesh->UnlockIndexBuffer();
        return nullptr;
    }
    const bool wide = (mesh->GetOptions() & D3DXMESH_32BIT) != 0;
    uint32_t face = 0;
    auto emit = [&](uint16_t a, uint16_t b, uint16_t c, uint32_t attribute) {
        const uint16_t corners[3] = {a, b, c};
        for (int k = 0; k < 3; ++k) {
            if (wide) {
                const uint32_t value = corners[k];
                std::memcpy(indexBytes + (size_t(face) * 3 + k) * 4, &value, 4);
            } else {
                std::memcpy(indexBytes + (size_t(face) * 3 + k) * 2, &corners[k], 2);
            }
        }
        attributes[face] = attribute;
        ++face;
    };
    // A subset that failed in its ranges or ids lies beyond m_reachedSubsets; it has no strips to
    // write.
    for (uint32_t s = 0; s < m_reachedSubsets && face < m_faceCount; ++s) {
        for (const std::vector<uint16_t>& strip : m_subsets[s].strips) {
            for (size_t j = 2; j < strip.size() && face < m_faceCount; ++j) {
                const uint16_t v0 = strip[j - 2], v1 = strip[j - 1], v2 = strip[j];
                if (v0 == v1 || v1 == v2 || v0 == v2)
                    continue;
                // Alternate triangles of a strip run the other way round, so their first two
                // corners are swapped to keep one winding: 5, 6, 7, 8 gives (5, 6, 7) and (7, 6,
                // 8). The parity comes from j, so a skipped triangle does not upset those after
                // it.
                if (j % 2 == 0)
                    emit(v0, v1, v2, attributeBase + s);
                else
                    emit(v1, v0, v2, attributeBase + s);
            }
        }
    }
    mesh->UnlockAttributeBuffer();
    mesh->UnlockIndexBuffer();
    return held.release();
}

}  // namespace

// Runs the stages and decides what a partial result is worth. The part counter is read before the
// mesh is built and moved only after that succeeds, so a failure leaves it unchanged.
bool DecodeCompressedMesh(uint32_t maxVersion, const void* record, uint32_t size, ID3DXMesh** outMesh,
                          uint32_t* partCounter, IDirect3DDevice8* device, DWORD meshOptions,
                          std::vector<int32_t>* sourceIds, CompressedMeshStatistics* statistics)
{
    if (outMesh)
        *outMesh = nullptr;
    if (!record)
        return false;
    // Must be in place before the first float is computed and last until the mesh is built;
    // EncodeCompressedMesh opens the same scope, because predictions have to come out alike on
    // both sides.
    CodecFloatingPointScope floatingPoint;
    CompressedMeshStatistics stats{};
    MeshRecordDecoder decoder(static_cast<const uint8_t*>(record), size, stats);
    if (!decoder.ReadPreamble(maxVersion)) {
        // A refused record still reports the bits tallied up to the point of failure.
        if (statistics)
            *statistics = stats;
        return false;
    }
    decoder.DecodeSubsets(sourceIds);
    stats.vertexCount = decoder.VertexCount();
    stats.faceCount = decoder.FaceCount();
    if (statistics)
        *statistics = stats;
    if (decoder.FaceCount() == 0)
        return false;
    if (!outMesh)
        return statistics != nullptr;
    const uint32_t base = partCounter ? *partCounter : 0;
    *outMesh = decoder.BuildMesh(device, meshOptions, base);
    if (!*outMesh)
        return false;
    if (partCounter)
        *partCounter = base + decoder.ReachedSubsets();
    return true;
}
