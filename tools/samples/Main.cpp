// korvelin-samples <folder>: writes the sample projects into the folder with the project writer, as
// projects of the player's first accepted producer, with pictures drawn here.
#include "tools/samples/Pictures.h"
#include "tools/samples/SampleProject.h"
#include "tools/samples/Samples.h"

#include "engine/core/AllGlobals_.h"
#include "gdiplus/GdiplusStartup.h"
#include "player/app/ProducerIds.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>

// GDI+ starts first, then the engine, and they stop in reverse order. The exit code is 2 for a
// wrong argument count, 1 when a start fails or a sample throws, and 0 otherwise.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: korvelin-samples <folder>\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];

    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR gdiplus = 0;
    if (Gdiplus::GdiplusStartup(&gdiplus, &input, nullptr) != Gdiplus::Ok) {
        std::fprintf(stderr, "korvelin-samples: GDI+ does not start\n");
        return 1;
    }
    if (TVStart(nullptr) != S_OK) {
        std::fprintf(stderr, "korvelin-samples: the engine does not start (no Direct3D adapter through EGL)\n");
        // Runs until the global pointer is null, and not at all if the failed start left none.
        while (g_pAllGlobals)
            TVStop();
        Gdiplus::GdiplusShutdown(gdiplus);
        return 1;
    }
    int result = 0;
    // An exception ends up in `result` instead of leaving main, so the shutdown below still runs.
    try {
        std::filesystem::create_directories(folder);
        // Declared outside the loop so that it outlives both samples, yet is destroyed before the
        // engine stops.
        samples::PictureLoader pictures(samples::DrawPictures());
        const std::pair<const char*, std::function<void(samples::SampleProject&)>> all[] = {
            {samples::kMainSample, samples::BuildHouse}, {samples::kSmallSample, samples::BuildPavilion}};
        for (const auto& [name, build] : all) {
            // Each pass starts from a fresh project; if the first sample throws, the second is not
            // written.
            samples::SampleProject project;
            build(project);
            samples::WriteSampleProject(project, (folder / name).string(), kDesignProducer);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "korvelin-samples: %s\n", error.what());
        result = 1;
    }
    while (g_pAllGlobals)
        TVStop();
    Gdiplus::GdiplusShutdown(gdiplus);
    return result;
}
