// A thumbnail as the desktop's thumbnail cache keeps it: a PNG with the "Thumb::URI" and
// "Thumb::MTime" texts of the file it shows.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <utility>

namespace testsupport {

// `png` with the two text chunks inserted after its header chunk.
inline std::string CachedThumbnailPng(const std::string& png, const std::string& uri, long long mtime)
{
    auto put32 = [](std::string& out, uint32_t v) {
        for (int shift : {24, 16, 8, 0}) out += static_cast<char>((v >> shift) & 0xFF);
    };
    const size_t afterHeader = 8 + 12 + 13;
    std::string text;
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"Thumb::URI", uri}, {"Thumb::MTime", std::to_string(mtime)}}) {
        const std::string body = "tEXt" + key + '\0' + value;
        put32(text, static_cast<uint32_t>(body.size() - 4));
        text += body;
        put32(text, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
    }
    return png.substr(0, afterHeader) + text + png.substr(afterHeader);
}

}  // namespace testsupport
