#include "d3d8/WindowSystem.h"

#include "d3d8/Direct3D8.h"

#include <atomic>

namespace korvelin::d3d {

namespace {
std::atomic<IWindowSystem*> installed{nullptr};
}

void InstallWindowSystem(IWindowSystem* windowSystem)
{
    installed.store(windowSystem);
    // Programs install the window system at start; the OpenGL implementation loads meanwhile.
    if (windowSystem)
        PrepareOpenGl();
}

IWindowSystem* InstalledWindowSystem() { return installed.load(); }

}  // namespace korvelin::d3d
