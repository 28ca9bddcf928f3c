// One-call inflation of the deflate streams that model files carry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum class DeflateWrapping {
    Raw,   // a bare deflate stream
    Zlib,  // a deflate stream with the zlib header and checksum
    Gzip,  // a deflate stream with the gzip header and trailer
};

// Inflates the stream in one call into `out`, which ends up holding what the stream gave, at most
// `limit` bytes (no more is made room for than the stream could expand to, so a stated size from
// a file cannot reserve memory the stream never fills). A stream that stops early gives less;
// false for a stream error. Memory that runs short, zlib's own included, throws std::bad_alloc.
bool InflateBlock(const uint8_t* stream, uint32_t streamSize, uint32_t limit, DeflateWrapping wrapping,
                  std::vector<uint8_t>& out);

// Inflates the whole stream without keeping what it gives beyond its first `headSize` bytes (in
// `head`): true when the stream inflates to its end (a wrapped one with its checksum agreeing);
// false for a stream error or a stream that stops early, `head` then holding what came before.
// Memory that runs short, zlib's own included, throws std::bad_alloc.
bool InflatesToItsEnd(const uint8_t* stream, uint32_t streamSize, DeflateWrapping wrapping, size_t headSize,
                      std::vector<uint8_t>& head);
