// The blocks of a bzip2 stream decoded one at a time: the Huffman and move-to-front stages into
// the block's vector, the inverse Burrows-Wheeler transform, then the run-length stage into the
// caller's memory as far as it has room, with the block's checksum over what comes out.
// Every count and index read from the stream is bounded before it is used, so that any input
// decodes or is refused without a read or write outside the decoder's arrays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class Bzip2BlockDecoder {
public:
    enum class Status {
        Decoded,     // the block's bytes are ready for Emit
        Damaged,     // the block is broken or cut off
        Randomised,  // an old compressor's randomised block, which this decoder does not undo
    };

    Bzip2BlockDecoder();
    ~Bzip2BlockDecoder();
    Bzip2BlockDecoder(const Bzip2BlockDecoder&) = delete;
    Bzip2BlockDecoder& operator=(const Bzip2BlockDecoder&) = delete;

    // Decodes the block whose start mark is at this bit of the stream; level is the block size
    // digit of the stream's header (1 to 9). Bits past size read as missing: the block is then
    // Damaged.
    Status Decode(const uint8_t* in, size_t size, uint64_t bit, int level);
    // After Decoded: the bit after the block, and the checksum the block carries.
    uint64_t End() const { return m_end; }
    uint32_t StoredCrc() const { return m_storedCrc; }

    // After Decoded: the block's bytes before the run-length stage is undone.
    size_t Count() const { return m_count; }

    // Writes the block's next bytes into out, at most capacity of them; the count written.
    size_t Emit(uint8_t* out, size_t capacity);
    // Every byte of the block is out.
    bool Finished() const { return m_pos == m_count && m_pending == 0; }
    // The bytes Emit has still to write.
    size_t Remaining() const;
    // Finished, with a sound end of its runs and the checksum it carries.
    bool Sound() const;

    // The bzip2 checksum (CRC-32, most significant bit first) of the bytes, continuing crc.
    static uint32_t UpdateCrc(uint32_t crc, const uint8_t* p, size_t n);

private:
    struct Table;
    bool ReadTables(struct BitReader& bits, int level);
    Status DecodeSymbols(struct BitReader& bits, size_t limit);
    bool Untransform();
    static size_t PieceCount(size_t limit);

    std::unique_ptr<Table[]> m_tables;
    std::unique_ptr<uint32_t[]> m_vector;    // the last column in the low byte, the successor row above
    std::unique_ptr<uint8_t[]> m_text;       // the block before the run-length stage is undone
    std::unique_ptr<uint8_t[]> m_pieces;     // the walk's segments, in pieces
    std::unique_ptr<uint32_t[]> m_pieceNext;  // the piece that follows each in its segment
    size_t m_capacity = 0;                   // of the vector and the text, in entries

    // The block header and the Huffman stage's results.
    uint32_t m_storedCrc = 0;
    uint32_t m_origin = 0;
    unsigned m_inUse = 0;
    uint8_t m_symbols[256] = {};  // the used byte values in order
    unsigned m_groups = 0;
    size_t m_selectors = 0;
    std::unique_ptr<uint8_t[]> m_selector;
    uint32_t m_byteCounts[256] = {};
    size_t m_count = 0;  // bytes in the block before the run-length stage is undone
    uint64_t m_end = 0;

    // Where Emit stands.
    size_t m_pos = 0;
    unsigned m_last = 256;  // the byte of the current run
    unsigned m_run = 0;     // its length so far, up to 4
    size_t m_pending = 0;   // repeats of m_last a count byte asked for that did not fit
    uint32_t m_crc = 0;
};
