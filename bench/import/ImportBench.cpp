// korvelin-importbench: the model-file entry against the common import library on the same files.
//
//   korvelin-importbench generate <folder>   writes the large generated files (a 3D Studio file and
//                                            a text DirectX file of 518,400 faces each)
//   korvelin-importbench [-n runs] <file>... one line per file: median seconds of our import, of
//                                            the other library's, and their ratio last
//
// Runs alternate (ours, theirs, ours, ...) so that both sides see the same machine. A small file
// is loaded several times per run so that a run lasts long enough to be timed.
#include "bench/common/GeneratedModels.h"
#include "engine/core/AllGlobals_.h"
#include "engine/import/ModelFileEntry.h"
#include "engine/render/ModelInterface.h"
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

// Our side: the model-file entry without the model cache, as a file opened for the first time.
bool LoadOurs(const std::string& path)
{
    Model_* model = nullptr;
    const HRESULT result = LoadModelEx(path.c_str(), 0, 1, 1, 1, 0, &model, 0, 0);
    const bool ok = result >= 0 && model;
    ReleaseModel(&model);
    return ok;
}

// Their side: a scene ready to draw (triangulated, normals made, vertices joined).
bool LoadTheirs(Assimp::Importer& importer, const std::string& path)
{
    const aiScene* scene = importer.ReadFile(path, aiProcessPreset_TargetRealtime_Fast);
    const bool ok = scene && scene->mNumMeshes > 0;
    importer.FreeScene();
    return ok;
}

std::string BaseName(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int main(int argc, char* argv[])
{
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
    if (argc > 2 && std::strcmp(argv[1], "-n") == 0) {
        runs = std::max(1, std::atoi(argv[2]));
        first = 3;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: korvelin-importbench generate <folder> | [-n runs] <file>...\n");
        return 2;
    }

    auto backend = korvelin::headless::Install(640, 480);
    korvelin::backend::InstallD3DWindowSystem();
    if (TVStart(nullptr) < 0 || !g_pAllGlobals) {
        std::fprintf(stderr, "korvelin-importbench: the engine did not start\n");
        return 1;
    }
    Assimp::Importer importer;
    int status = 0;
    for (int a = first; a < argc; ++a) {
        const std::string path = argv[a];
        // Warm both sides up once (page cache, first-use tables) and find how often a run loads.
        const Clock::time_point t0 = Clock::now();
        const bool oursOk = LoadOurs(path);
        const Clock::time_point t1 = Clock::now();
        const bool theirsOk = LoadTheirs(importer, path);
        const double once = std::max(Seconds(t1 - t0), 1e-6);
        if (!oursOk || !theirsOk) {
            std::printf("import %-32s %s\n", BaseName(path).c_str(),
                        !oursOk ? "not read by ours" : "not read by theirs");
            status = oursOk ? status : 1;
            continue;
        }
        const int repeat = std::clamp(int(0.05 / once), 1, 200);
        std::vector<double> ours, theirs;
        for (int r = 0; r < runs; ++r) {
            Clock::time_point s = Clock::now();
            for (int k = 0; k < repeat; ++k)
                LoadOurs(path);
            ours.push_back(Seconds(Clock::now() - s) / repeat);
            s = Clock::now();
            for (int k = 0; k < repeat; ++k)
                LoadTheirs(importer, path);
            theirs.push_back(Seconds(Clock::now() - s) / repeat);
        }
        const double o = Median(ours), t = Median(theirs);
        std::printf("import %-32s ours %9.5f s  assimp %9.5f s  ratio %.2f\n", BaseName(path).c_str(), o, t, o / t);
        std::fflush(stdout);
    }
    while (g_pAllGlobals)
        TVStop();
    return status;
}
