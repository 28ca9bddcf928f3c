/*
 * Supplies file contents to the compiler from disk or from an in-memory map, and does the path
 * arithmetic for names written in scripts. Both readers report failure by returning false with a
 * reason in `error`, and `content` is assigned only on success.
 */
#include "tools/rc/compiler/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace rc {

bool DiskFileSystem::read(const std::string& path, std::string& content, std::string& error)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        error = ec ? ec.message() : (std::filesystem::exists(path, ec) ? "not a regular file" : "no such file");
        return false;
    }
    // Binary mode keeps the bytes as stored; on Windows, text mode would translate line breaks and
    // spoil images.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = std::strerror(errno);
        return false;
    }
    std::ostringstream s;
    s << in.rdbuf();
    if (in.bad()) {
        error = "read error";
        return false;
    }
    content = s.str();
    return true;
}

bool DiskFileSystem::exists(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

bool MemoryFileSystem::read(const std::string& path, std::string& content, std::string& error)
{
    auto it = files_.find(path);
    if (it == files_.end()) {
        error = "no such file";
        return false;
    }
    content = it->second;
    return true;
}

std::string JoinPath(const std::string& folder, const std::string& name)
{
    // Backslashes are turned first, since std::filesystem on POSIX treats '\' as part of a name.
    // Folder "res" with "..\img\a.ico" gives "img/a.ico".
    std::string n = name;
    std::replace(n.begin(), n.end(), '\\', '/');
    std::filesystem::path p(n);
    if (!p.is_absolute() && !folder.empty())
        p = std::filesystem::path(folder) / p;
    return p.lexically_normal().generic_string();
}

std::string FolderOf(const std::string& path)
{
    return std::filesystem::path(path).parent_path().generic_string();
}

}  // namespace rc
