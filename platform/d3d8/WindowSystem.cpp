#include "d3d8/WindowSystem.h"

#include <atomic>

namespace korvelin::d3d {

namespace {
std::atomic<IWindowSystem*> installed{nullptr};
}

void InstallWindowSystem(IWindowSystem* windowSystem) { installed.store(windowSystem); }

IWindowSystem* InstalledWindowSystem() { return installed.load(); }

}  // namespace korvelin::d3d
