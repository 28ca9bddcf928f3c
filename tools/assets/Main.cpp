// korvelin-assets: draws the player's and the framework's pictures and builds the player's binary
// resources into a folder that the resource scripts read from.
//
//   korvelin-assets <output folder> <manual template>
#include "tools/assets/ApplicationIcon.h"
#include "tools/assets/Canvas.h"
#include "tools/assets/FlareSprites.h"
#include "tools/assets/FolderOverlays.h"
#include "tools/assets/Manual.h"
#include "tools/assets/ToolbarImages.h"
#include "tools/assets/ToolbarResource.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

// Returns 2 for wrong arguments, 1 when a step throws and 0 on success. Steps run in sequence and
// nothing is rolled back, so files written before a failure stay in the folder.
int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: korvelin-assets <output folder> <manual template>\n");
        return 2;
    }
    try {
        const std::filesystem::path out = argv[1];
        // Creates missing parent folders too and accepts a folder that already exists.
        std::filesystem::create_directories(out);
        const auto path = [&](const std::string& name) { return (out / name).string(); };
        // The image id becomes part of the file name, as in image3338.png for the large folder
        // overlay. Toolbar and overlay pictures share the "image" prefix, so their ids must not
        // overlap or the later file replaces the earlier.
        for (const auto& [id, png] : assets::DrawToolbarImages())
            assets::WriteFile(path("image" + std::to_string(id) + ".png"), png);
        for (const auto& [id, png] : assets::DrawFolderOverlays())
            assets::WriteFile(path("image" + std::to_string(id) + ".png"), png);
        for (const auto& [id, png] : assets::DrawFlareSprites())
            assets::WriteFile(path("flare" + std::to_string(id) + ".png"), png);
        assets::WriteFile(path("player.ico"), assets::DrawApplicationIcon());
        assets::WriteFile(path("toolbar3000.bin"), assets::ToolbarBytes(assets::BuildMainToolbarWords()));
        // The template is read only now, after the pictures are written.
        const std::string rtf = assets::BuildManualRtf(assets::ReadFile(argv[2]));
        assets::WriteFile(path("manual.rtf"), rtf);
        assets::WriteFile(path("manual.rtf.bz2"), assets::CompressBzip2(rtf));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "korvelin-assets: %s\n", e.what());
        return 1;
    }
    return 0;
}
