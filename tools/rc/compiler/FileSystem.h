// The files a script reads: the disk for the compiler program, a map in memory for tests and the
// fuzz target (which must never touch real files).
#pragma once

#include <map>
#include <string>

namespace rc {

class FileSystem {
public:
    virtual ~FileSystem() = default;
    // False with a reason when the file cannot be read.
    virtual bool read(const std::string& path, std::string& content, std::string& error) = 0;
    virtual bool exists(const std::string& path) = 0;
};

class DiskFileSystem : public FileSystem {
public:
    bool read(const std::string& path, std::string& content, std::string& error) override;
    bool exists(const std::string& path) override;
};

class MemoryFileSystem : public FileSystem {
public:
    void add(const std::string& path, std::string content) { files_[path] = std::move(content); }
    bool read(const std::string& path, std::string& content, std::string& error) override;
    bool exists(const std::string& path) override { return files_.count(path) != 0; }

private:
    std::map<std::string, std::string> files_;
};

// Joins a folder and a name written in a script ('\' and '/' both separate); an absolute name
// stands alone. The result is normalised lexically ("a/./b/../c" is "a/c").
std::string JoinPath(const std::string& folder, const std::string& name);
std::string FolderOf(const std::string& path);

}  // namespace rc
