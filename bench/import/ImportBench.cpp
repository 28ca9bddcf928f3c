// korvelin-importbench: the model-file entry against the common import library on the same files.
//
//   korvelin-importbench generate <folder>   writes the large generated files (a 3D Studio file and
//                                            a text DirectX file of 518,400 faces each)
//   korvelin-importbench [-n runs] <file>... one line per file: median seconds of our import, of
//                                            the other library's, and their ratio last
//   korvelin-importbench --digest <file>...    one line per file: a digest of the geometry our
//                                            import builds (parts, vertices, indices), to compare
//                                            two builds of the code
//   korvelin-importbench --first-load [-n runs] <file>...
//                                            the same with the pictures the file names: ours
//                                            loads the model with its textures decoded (through
//                                            the picture layer into engine textures) and lets
//                                            them go again, so that every load is a first one;
//                                            theirs imports and decodes the same picture files
//                                            with the same libraries
//
// Runs alternate (ours, theirs, ours, ...) so that both sides see the same machine. A small file
// is loaded several times per run so that a run lasts long enough to be timed.
#include "bench/common/GeneratedModels.h"
#include "bench/common/ModelDigest.h"
#include "bench/import/PictureFiles.h"
#include "engine/core/AllGlobals_.h"
#include "engine/core/AllLoaders_.h"
#include "engine/import/ModelFileEntry.h"
#include "engine/render/ModelInterface.h"
#include "gdiplus/Gdiplus.h"
#include "win32/backend/d3d/D3DWindowSystem.h"
#include "win32/backend/headless/HeadlessBackend.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <set>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// ---- Timing ----

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

std::string BaseName(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string DirectoryOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// The engine's textures made from pictures, alive now.
int TexturesHeld()
{
    int count = 0;
    for (const LoadRecord* record : g_pAllGlobals->m_loaders.m_records)
        count += record->type == LOADER_TYPE_TEXTURE && record->part;
    return count;
}

// Our side: the model-file entry without the model cache, as a file opened for the first time
// (its pictures stay in the engine's texture cache, as they do in the player). With pictures, the released textures are dropped from the engine's cache as well, so that the
// next load decodes them again; `pictures` counts the textures the load made.
bool LoadOurs(const std::string& path, bool withPictures = false, int* pictures = nullptr)
{
    Model_* model = nullptr;
    const HRESULT result = LoadModelEx(path.c_str(), 0, 1, 1, 1, 0, &model, 0, 0);
    const bool ok = result >= 0 && model;
    if (pictures)
        *pictures = TexturesHeld();
    ReleaseModel(&model);
    if (withPictures)
        g_pAllGlobals->m_releaseCache.Clear();
    return ok;
}

// Their side: a scene ready to draw (triangulated, normals made, vertices joined). With pictures,
// every picture file its materials name as their colour map (the one map our materials show) is
// decoded once.
bool LoadTheirs(Assimp::Importer& importer, const std::string& path, bool withPictures = false,
                int* pictures = nullptr)
{
    const aiScene* scene = importer.ReadFile(path, aiProcessPreset_TargetRealtime_Fast);
    const bool ok = scene && scene->mNumMeshes > 0;
    int decoded = 0;
    if (ok && withPictures) {
        std::set<std::string> files;
        for (unsigned m = 0; m < scene->mNumMaterials; ++m) {
            const aiMaterial* material = scene->mMaterials[m];
            const unsigned count = material->GetTextureCount(aiTextureType_DIFFUSE);
            for (unsigned t = 0; t < count; ++t) {
                aiString name;
                if (material->GetTexture(aiTextureType_DIFFUSE, t, &name) == aiReturn_SUCCESS)
                    files.insert(benchpictures::ResolvePicture(DirectoryOf(path), name.C_Str()));
            }
        }
        std::vector<uint8_t> pixels;
        for (const std::string& file : files)
            decoded += !file.empty() && benchpictures::DecodePictureFile(file, pixels);
    }
    if (pictures)
        *pictures = decoded;
    importer.FreeScene();
    return ok;
}

}  // namespace

int main(int argc, char* argv[])
{
    // Both sides share one allocator. With glibc's sliding thresholds one side's large blocks
    // decide how often the other's freed memory goes back to the system and is faulted in again
    // on its next import; fixed thresholds keep each side's time its own.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
    if (argc == 3 && std::strcmp(argv[1], "generate") == 0) {
        const std::string folder = argv[2];
        if (!benchmodels::WriteFile(folder + "/grid518k.3ds", benchmodels::Grid3DS(720, 360, 16, {180, 180, 170})) ||
            !benchmodels::WriteGridX(folder + "/grid518k.x", 720, 360, 16)) {
            std::fprintf(stderr, "korvelin-importbench: cannot write into %s\n", folder.c_str());
            return 1;
        }
        return 0;
    }
    int runs = 5;
    int first = 1;
    bool withPictures = false;
    bool digest = false;
    if (first < argc && std::strcmp(argv[first], "--digest") == 0) {
        digest = true;
        ++first;
    }
    if (first < argc && std::strcmp(argv[first], "--first-load") == 0) {
        withPictures = true;
        ++first;
    }
    if (first + 1 < argc && std::strcmp(argv[first], "-n") == 0) {
        runs = std::max(1, std::atoi(argv[first + 1]));
        first += 2;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: korvelin-importbench generate <folder> | --digest <file>... | [--first-load] [-n runs] <file>...\n");
        return 2;
    }
    // The picture layer runs as in the player. Without it every picture would fail to decode, and
    // each import would read and fingerprint the picture files again to learn that they still do.
    ULONG_PTR gdiplus = 0;
    Gdiplus::GdiplusStartupInput gdiplusInput;
    if (Gdiplus::GdiplusStartup(&gdiplus, &gdiplusInput, nullptr) != Gdiplus::Ok) {
        std::fprintf(stderr, "korvelin-importbench: the picture layer did not start\n");
        return 1;
    }

    auto backend = korvelin::headless::Install(640, 480);
    korvelin::backend::InstallD3DWindowSystem();
    if (TVStart(nullptr) < 0 || !g_pAllGlobals) {
        std::fprintf(stderr, "korvelin-importbench: the engine did not start\n");
        return 1;
    }
    Assimp::Importer importer;
    int status = 0;
    for (int a = first; digest && a < argc; ++a) {
        Model_* model = nullptr;
        const HRESULT result = LoadModelEx(argv[a], 0, 1, 1, 1, 0, &model, 0, 0);
        std::printf("geometry %-32s %08x %016llx\n", BaseName(argv[a]).c_str(), unsigned(result),
                    static_cast<unsigned long long>(benchdigest::DigestModel(0xCBF29CE484222325ull, model)));
        ReleaseModel(&model);
    }
    for (int a = first; !digest && a < argc; ++a) {
        const std::string path = argv[a];
        // Warm both sides up once (page cache, first-use tables) and find how often a run loads.
        const char* measure = withPictures ? "first load" : "import";
        int oursPictures = 0, theirsPictures = 0;
        const Clock::time_point t0 = Clock::now();
        const bool oursOk = LoadOurs(path, withPictures, &oursPictures);
        const Clock::time_point t1 = Clock::now();
        const bool theirsOk = LoadTheirs(importer, path, withPictures, &theirsPictures);
        const double once = std::max(Seconds(t1 - t0), 1e-6);
        if (!oursOk || !theirsOk) {
            std::printf("%s %-32s %s\n", measure, BaseName(path).c_str(),
                        !oursOk ? "not read by ours" : "not read by theirs");
            status = oursOk ? status : 1;
            continue;
        }
        const int repeat = std::clamp(int(0.05 / once), 1, 200);
        std::vector<double> ours, theirs;
        for (int r = 0; r < runs; ++r) {
            Clock::time_point s = Clock::now();
            for (int k = 0; k < repeat; ++k)
                LoadOurs(path, withPictures);
            ours.push_back(Seconds(Clock::now() - s) / repeat);
            s = Clock::now();
            for (int k = 0; k < repeat; ++k)
                LoadTheirs(importer, path, withPictures);
            theirs.push_back(Seconds(Clock::now() - s) / repeat);
        }
        const double o = Median(ours), t = Median(theirs);
        if (withPictures)
            std::printf("first load %-28s ours %9.5f s (%d pictures)  assimp + decoding %9.5f s (%d pictures)  "
                        "ratio %.2f\n",
                        BaseName(path).c_str(), o, oursPictures, t, theirsPictures, o / t);
        else
            std::printf("import %-32s ours %9.5f s  assimp %9.5f s  ratio %.2f\n", BaseName(path).c_str(), o, t,
                        o / t);
        std::fflush(stdout);
    }
    while (g_pAllGlobals)
        TVStop();
    Gdiplus::GdiplusShutdown(gdiplus);
    return status;
}
