// Replays fuzz inputs through a target's entry point without libFuzzer: every argument is a file
// or a folder whose files (sorted by name, so that runs repeat) are read and passed one at a time,
// each as an exact-size copy. A fault aborts through the sanitizers; a missing or empty corpus
// fails, so that a target cannot lose its inputs unnoticed. KORVELIN_REPLAY_SLOWEST=<n> lists the
// n slowest inputs, which is where a slow target spends its time.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

struct Timing {
    double seconds;
    std::string path;
};
std::vector<Timing> timings;

bool RunFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return false;
    }
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), copy.get());
    const auto start = std::chrono::steady_clock::now();
    LLVMFuzzerTestOneInput(copy.get(), bytes.size());
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    timings.push_back({spent.count(), path.string()});
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <corpus folder or input>...\n", argv[0]);
        return 2;
    }
    size_t count = 0;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path arg = argv[i];
        std::error_code error;
        if (std::filesystem::is_regular_file(arg, error)) {
            if (!RunFile(arg))
                return 1;
            ++count;
            continue;
        }
        if (!std::filesystem::is_directory(arg, error)) {
            std::fprintf(stderr, "no corpus at %s\n", arg.c_str());
            return 1;
        }
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(arg))
            if (entry.is_regular_file())
                files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            if (!RunFile(file))
                return 1;
            ++count;
        }
    }
    // The empty input, which libFuzzer always tries first (as a zero-size allocation, as there).
    const std::unique_ptr<uint8_t[]> empty(new uint8_t[0]);
    LLVMFuzzerTestOneInput(empty.get(), 0);
    if (count == 0) {
        std::fprintf(stderr, "the corpus is empty\n");
        return 1;
    }
    std::printf("%zu inputs replayed\n", count);
    if (const char* slowest = std::getenv("KORVELIN_REPLAY_SLOWEST")) {
        std::sort(timings.begin(), timings.end(), [](const Timing& a, const Timing& b) { return a.seconds > b.seconds; });
        const size_t n = std::min<size_t>(timings.size(), std::strtoul(slowest, nullptr, 10));
        for (size_t i = 0; i < n; ++i)
            std::printf("%10.6f s  %s\n", timings[i].seconds, timings[i].path.c_str());
    }
    return 0;
}
