// The user manual: an RTF template (UTF-8, with {{ICON:<image id>}} marks) turned into the RTF
// document the About box shows, then compressed with bzip2.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace assets {

// Replaces every icon mark by the toolbar icon as an embedded PNG picture and writes every
// character outside ASCII as an RTF escape of code page 1252. Throws std::runtime_error for an
// unknown icon or a character that code page 1252 lacks.
std::string BuildManualRtf(const std::string& templateText);

// bzip2 with the largest block size.
std::vector<uint8_t> CompressBzip2(const std::string& data);

}  // namespace assets
