// korvelin-player [file]: the player program. The application object is the one static instance
// of the player's application class; main() chooses the display, lets Direct3D present into its
// windows and runs the application as the platform's entry would.
#include "player/app/InternetControlApp.h"
#include "player/app/ProgramArguments.h"
#include "win32/backend/d3d/D3DWindowSystem.h"
#include "win32/backend/select/BackendSelection.h"

#include <cstdio>
#include <new>
#include <string>
#include <vector>

namespace {

InternetControlApp theApp;

}  // namespace

int main(int argc, char* argv[])
{
    std::string error;
    if (!korvelin::backend::InstallBackend(&error)) {
        std::fprintf(stderr, "korvelin-player: %s\n", error.c_str());
        return 2;
    }
    if (!korvelin::backend::InstallD3DWindowSystem()) {
        std::fprintf(stderr, "korvelin-player: out of memory\n");
        return 2;
    }
    std::vector<std::string> arguments;
    std::vector<char*> pointers;
    try {
        for (int i = 0; i < argc; ++i)
            arguments.push_back(i == 0 ? std::string(argv[0]) : ProgramArgument(argv[i]));
        for (std::string& argument : arguments)
            pointers.push_back(argument.data());
        pointers.push_back(nullptr);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "korvelin-player: out of memory\n");
        return 2;
    }
    // The arguments are turned from UTF-8 into the system's code page on the way.
    return AfxMain(argc, pointers.data());
}
