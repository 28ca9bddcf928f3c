// An empty working folder of a fuzz target's own, in memory where the machine has a tmpfs. Names
// that inputs carry (textures, inlined files, records' files) resolve there and find nothing, and
// temporary files go there (TMPDIR): a file created and deleted on disk for every input left the
// fuzzer waiting on the disk, and a full folder made every lookup of a missing name list it.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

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

// The target moves into its folder at its first input, after which a folder or file named on the
// command line relative to where it started would no longer be found: such names (and the
// artifact options') are made absolute before the fuzzer or the replay reads them. A target
// includes this header once, in the file of its entry point.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static std::vector<std::string> args;
    static std::vector<char*> pointers;
    static const char* const pathOptions[] = {"-artifact_prefix=", "-exact_artifact_path="};
    for (int i = 0; i < *argc; ++i) {
        std::string arg = (*argv)[i];
        std::error_code error;
        if (i > 0 && !arg.empty() && arg[0] != '-') {
            arg = std::filesystem::absolute(arg, error).string();
        } else {
            for (const char* option : pathOptions) {
                const size_t length = std::strlen(option);
                if (arg.compare(0, length, option) == 0 && arg.size() > length && arg[length] != '/')
                    arg = option + std::filesystem::absolute(arg.substr(length), error).string();
            }
        }
        args.push_back(error ? (*argv)[i] : arg);
    }
    for (std::string& arg : args)
        pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    *argv = pointers.data();
    return 0;
}
