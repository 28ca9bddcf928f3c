// Reads a project the codec benchmark wrote (bench_codec --save FILE) once, on T threads, with the
// process's address space limited to what it maps at the start plus MB megabytes: the read's
// answer, its objects and a digest of their models, to find how much memory a read needs and what
// it answers with less.
//
//   bench_read_limited FILE T [MB]
#include "bench/common/ModelDigest.h"
#include "engine/core/AllGlobals_.h"
#include "engine/core/Light_.h"
#include "engine/render/ModelInterface.h"
#include "engine/render/ObjectInterface.h"
#include "gdiplus/Gdiplus.h"
#include "projectfile/R3ECodecSettings.h"
#include "projectfile/ReadR3E.h"
#include "win32/backend/d3d/D3DWindowSystem.h"
#include "win32/backend/headless/HeadlessBackend.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

// The producer bench_codec writes its projects as.
const GUID kProducer = {0x6b6f7276, 0x656c, 0x696e, {0x62, 0x65, 0x6e, 0x63, 0x68, 0x30, 0x30, 0x31}};

// Address space mapped now, in bytes.
long long MappedNow()
{
    long long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%lld", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    return pages * sysconf(_SC_PAGESIZE);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_read_limited FILE THREADS [MB]\n");
        return 2;
    }
    auto backend = korvelin::headless::Install(1600, 1000);
    korvelin::backend::InstallD3DWindowSystem();
    ULONG_PTR gdiplus = 0;
    Gdiplus::GdiplusStartupInput input;
    Gdiplus::GdiplusStartup(&gdiplus, &input, nullptr);
    if (FAILED(TVStart(nullptr)))
        return 1;
    SetR3ECodecSettings({unsigned(std::atoi(argv[2])), 0});
    if (argc > 3) {
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = rlim_t(MappedNow()) + (rlim_t(std::atoll(argv[3])) << 20);
        std::printf("mapped now %lld MB, limit %lld MB\n", MappedNow() >> 20, (long long)(limit.rlim_cur >> 20));
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            return 1;
    }
    const GUID* const accepted[] = {&kProducer, nullptr};
    tolmVector<Object_*> objects;
    tolmVector<Light_*> lights;
    const HRESULT hr = ReadR3EFile(argv[1], &objects, &lights, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, accepted);
    uint64_t digest = 0xCBF29CE484222325ull;
    size_t present = 0;
    for (Object_*& object : objects.GetArray()) {
        if (!object)
            continue;
        ++present;
        Model_* model = nullptr;
        if (SUCCEEDED(ObjectGetModel(object, &model)) && model) {
            digest = benchdigest::DigestModel(digest, model);
            ReleaseModel(&model);
        }
        ReleaseObject(&object);
    }
    for (Light_*& light : lights.GetArray())
        ReleaseLight(&light);
    std::printf("hr %08x objects %zu present %zu digest %016llx\n", unsigned(hr), objects.Size(), present,
                (unsigned long long)digest);
    std::fflush(stdout);
    _exit(0);  // what the engine holds goes with the process
}
