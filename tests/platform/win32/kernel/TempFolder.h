// A temporary folder for one test, removed with everything in it.
#pragma once

#include "win32/kernel/PathResolve.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class TempFolder {
public:
    explicit TempFolder(const std::filesystem::path& under = std::filesystem::temp_directory_path())
    {
        std::string pattern = (under / "korvelin-test-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // Host path (UTF-8) of a file or folder inside.
    std::string host(const std::string& rel = "") const { return rel.empty() ? path_ : path_ + "/" + rel; }
    // The same in Windows form (cp1252, drive C:, backslashes); `rel` is taken as cp1252.
    std::string win(const std::string& rel = "") const
    {
        std::string w = korvelin::WindowsPathOf(path_);
        if (!rel.empty())
            w += "\\" + rel;
        return w;
    }

    void write(const std::string& rel, const std::string& bytes) const
    {
        std::filesystem::path p = host(rel);
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }
    std::string read(const std::string& rel) const
    {
        std::ifstream in(host(rel), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool exists(const std::string& rel) const { return std::filesystem::exists(host(rel)); }

private:
    std::string path_;
};

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name)
    {
        if (const char* old = std::getenv(name)) {
            had_ = true;
            old_ = old;
        }
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};
