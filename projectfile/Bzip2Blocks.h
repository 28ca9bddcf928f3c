// bzip2 streams handled block by block, so that the blocks of one stream are compressed or
// decompressed on several threads with exactly the result of the library's one-thread calls
// (decoding is our own block decoder's, Bzip2Decoder.h, on one thread as on several).
// A stream's blocks are independent apart from their place in the bit stream and the stream's
// checksum over their checksums, and the compressor cuts blocks at places that its run-length
// stage alone decides.
#pragma once

#include "projectfile/ChunkBytes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The bytes BZ2_bzBuffToBuffCompress gives with this block size (1 to 9, in 100k), verbosity 0
// and the default work factor, into out. False, like the library, when they would take more than
// capacity bytes; std::bad_alloc where memory runs short.
bool Bzip2Compress(const uint8_t* data, size_t size, int level, size_t capacity, unsigned threads,
                   std::vector<uint8_t>& out);
// As above, into out: the size of the stream, 0 when it takes more than capacity bytes.
size_t Bzip2Compress(const uint8_t* data, size_t size, int level, uint8_t* out, size_t capacity, unsigned threads);

enum class Bzip2Decoded {
    Whole,      // rawSize bytes came out (more would have been cut off there), none of a damaged block
    Short,      // the stream ended, broke off or was damaged before rawSize bytes
    OverLimit,  // the stream holds more than limit bytes, which is below rawSize
};

// Decodes the first bzip2 stream of the input into at most rawSize bytes, and at most limit bytes
// of memory, as one streaming decoder would: up to rawSize bytes, the end of the stream or the
// first damage. out holds what came out (null when nothing did). Whole only when every block the
// bytes come from is sound, the one rawSize cuts included. Where memory runs short for the blocks
// under way on several threads, the stream is decoded on the calling thread alone; std::bad_alloc
// where it runs short there too (or the address space for the bytes cannot be had).
Bzip2Decoded Bzip2Decompress(const uint8_t* in, size_t inSize, uint32_t rawSize, uint64_t limit, unsigned threads,
                             std::shared_ptr<ChunkBytes>& out);

// Lets go of the scratch memory the codec keeps for the next streams decoded or compressed on one
// thread (a block decoder's arrays and bzip2's work arrays, kept for the process): for tests that
// count the allocations of a stream. std::bad_alloc where memory runs short for the stores
// themselves, the first time they are used.
void ReleaseBzip2Scratch();
