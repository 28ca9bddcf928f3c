// korvelin-firstpicture <model or project file> <picture.png> [width height]
//
// The first picture of a file, the way a user waits for it: the engine starts, the file is loaded
// into a viewer's scene and fitted, one frame is rendered off screen through the viewer's snapshot
// path into a PNG file, and the program ends. bench/run times the whole process beside other
// viewers doing the same; the picture lets the run check that something was drawn. The viewer's
// windows stay hidden: a shown window would draw frames of its own (on showing, sizing and
// exposure) that nobody sees, and only the snapshot is wanted.
#include "bench/common/HeadlessViewer.h"
#include "engine/import/ModelFileEntry.h"
#include "win32/kernel/LastError.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[])
{
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: korvelin-firstpicture <model or project> <picture.png> [width height]\n");
        return 2;
    }
    const int width = argc == 5 ? std::atoi(argv[3]) : 800;
    const int height = argc == 5 ? std::atoi(argv[4]) : 600;
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) {
        std::fprintf(stderr, "korvelin-firstpicture: bad picture size\n");
        return 2;
    }

    auto backend = benchviewer::InstallHeadless(width, height);
    if (!backend) {
        std::fprintf(stderr, "korvelin-firstpicture: out of memory for the window layer\n");
        return 1;
    }
    // As the player does with the file it is started with: its pictures decode while OpenGL loads.
    PrepareModelFile(argv[1]);
    int status = 0;
    {
        benchviewer::HeadlessViewer viewer;
        if (!viewer.Create(width, height, false)) {
            std::fprintf(stderr, "korvelin-firstpicture: %s\n", viewer.Why());
            status = 1;
        } else if (!viewer->LoadFile(argv[1], nullptr)) {
            if (::GetLastError() == ERROR_NOT_ENOUGH_MEMORY)
                std::fprintf(stderr, "korvelin-firstpicture: out of memory for loading %s\n", argv[1]);
            else
                std::fprintf(stderr, "korvelin-firstpicture: cannot load %s\n", argv[1]);
            status = 1;
        } else {
            ::SetLastError(ERROR_SUCCESS);
            if (!viewer->RenderToImageFile(nullptr, argv[2], width, height, "image/png", 1, nullptr)) {
                // A picture that memory ran short for is not written: no file rather than a wrong one.
                if (::GetLastError() == ERROR_NOT_ENOUGH_MEMORY)
                    std::fprintf(stderr, "korvelin-firstpicture: out of memory for the picture of %s\n", argv[1]);
                else
                    std::fprintf(stderr, "korvelin-firstpicture: cannot write %s\n", argv[2]);
                status = 1;
            }
        }
    }
    benchviewer::StopEngine();
    return status;
}
