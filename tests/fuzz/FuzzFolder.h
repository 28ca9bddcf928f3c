// An empty working folder of a fuzz target's own, in memory where the machine has a tmpfs. Names
// that inputs carry (textures, inlined files, records' files) resolve there and find nothing, and
// temporary files go there (TMPDIR): a file created and deleted on disk for every input left the
// fuzzer waiting on the disk, and a full folder made every lookup of a missing name list it.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace fuzzfolder {

class Folder {
public:
    Folder()
    {
        path_ = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/korvelin-fuzz-XXXXXX";
        if (!mkdtemp(path_.data()) || chdir(path_.c_str()) != 0 || setenv("TMPDIR", path_.c_str(), 1) != 0)
            std::abort();
    }
    ~Folder()
    {
        std::error_code ignored;
        if (chdir("/") == 0)
            std::filesystem::remove_all(path_, ignored);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace fuzzfolder
