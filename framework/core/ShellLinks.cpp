// There is no shell here: the link file itself is read, in the documented shell-link format, for
// the target path of its link information (a local base path and a common path suffix). Links
// without such a path (to network shares or items of the shell's namespace only) do not resolve.
#include "framework/core/ShellLinks.h"

#include "win32/kernel/Files.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kHeaderSize = 0x4C;
// The shell link class, {00021401-0000-0000-C000-000000000046}, as stored.
const uint8_t kLinkClass[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
constexpr uint32_t kHasIdList = 0x1;
constexpr uint32_t kHasLinkInfo = 0x2;
constexpr uint32_t kVolumeIdAndLocalBasePath = 0x1;
// A link is a small file; a larger one is no link.
constexpr DWORD kMaxLinkFile = 1u << 20;

uint32_t u32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// The terminated text at `offset` of a block of `size` bytes.
bool textAt(const uint8_t* block, uint32_t size, uint32_t offset, std::string& text)
{
    if (offset == 0 || offset >= size) return false;
    const void* end = std::memchr(block + offset, 0, size - offset);
    if (!end) return false;
    text.assign(reinterpret_cast<const char*>(block + offset), static_cast<const uint8_t*>(end) - (block + offset));
    return true;
}

bool linkTarget(const std::vector<uint8_t>& file, std::string& target)
{
    if (file.size() < kHeaderSize || u32(file.data()) != kHeaderSize ||
        std::memcmp(file.data() + 4, kLinkClass, sizeof kLinkClass) != 0)
        return false;
    uint32_t flags = u32(file.data() + 20);
    size_t pos = kHeaderSize;
    if (flags & kHasIdList) {
        if (pos + 2 > file.size()) return false;
        pos += 2 + u16(file.data() + pos);
    }
    if (!(flags & kHasLinkInfo) || pos + 28 > file.size()) return false;
    const uint8_t* info = file.data() + pos;
    uint32_t infoSize = u32(info);
    if (infoSize < 28 || infoSize > file.size() - pos) return false;
    uint32_t infoFlags = u32(info + 8);
    if (!(infoFlags & kVolumeIdAndLocalBasePath)) return false;
    std::string base;
    std::string suffix;
    if (!textAt(info, infoSize, u32(info + 16), base) || !textAt(info, infoSize, u32(info + 24), suffix)) return false;
    target = base + suffix;
    return !target.empty();
}

}  // namespace

bool ResolveShortcut(LPCSTR linkPath, LPSTR target, int targetSize)
{
    if (target && targetSize > 0) target[0] = 0;
    if (!linkPath) return false;
    HANDLE file = ::CreateFileA(linkPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD size = ::GetFileSize(file, nullptr);
    std::vector<uint8_t> bytes;
    bool read = false;
    if (size != INVALID_FILE_SIZE && size <= kMaxLinkFile) {
        bytes.resize(size);
        DWORD got = 0;
        read = ::ReadFile(file, bytes.data(), size, &got, nullptr) && got == size;
    }
    ::CloseHandle(file);
    std::string path;
    if (!read || !linkTarget(bytes, path)) return false;
    if (target && targetSize > 0) {
        std::strncpy(target, path.c_str(), static_cast<size_t>(targetSize) - 1);
        target[targetSize - 1] = 0;
    }
    return true;
}
