// The chunks of a 3D Studio file: a u16 id and a u32 length that counts the 6-byte header and
// everything inside, followed by the chunk's data and sub-chunks.
#pragma once

#include <cstddef>
#include <cstdint>

struct Chunk3DS {
    uint16_t id;
    size_t begin;  // first byte after the header
    size_t end;    // one past the chunk's last byte
};

// The first chunk found not to fit where it stands: its id, where it says it ends and where the
// range holding it ends.
struct ChunkMisfit3DS {
    bool found = false;
    uint16_t id = 0;
    size_t statedEnd = 0;
    size_t end = 0;
};

// Walks the chunks that follow each other in [begin, end) of the data. A chunk whose stated end
// lies beyond that range (or whose length does not even cover its header) ends the walk, and is
// noted in *misfit (may be null) unless one was noted before.
class ChunkWalker3DS {
public:
    static constexpr size_t kHeaderSize = 6;

    ChunkWalker3DS(const uint8_t* data, size_t begin, size_t end, ChunkMisfit3DS* misfit = nullptr)
        : m_data(data), m_position(begin), m_end(end), m_misfit(misfit)
    {
    }

    // The next chunk; false at the end of the range or at a chunk that does not fit.
    bool Next(Chunk3DS& chunk);

private:
    const uint8_t* m_data;
    size_t m_position;
    size_t m_end;
    ChunkMisfit3DS* m_misfit;
};
