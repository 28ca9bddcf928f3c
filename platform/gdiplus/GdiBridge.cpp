/*
 * Holds one process-wide copy of the bridge functions, null pointers until InstallGdiBridge
 * replaces them.
 */
#include "gdiplus/GdiBridge.h"


namespace korvelin::gdiplus {

namespace {

GdiBridge& bridge()
{
    static GdiBridge b;
    return b;
}

}  // namespace

void InstallGdiBridge(const GdiBridge& b) { bridge() = b; }

const GdiBridge& InstalledGdiBridge() { return bridge(); }

}  // namespace korvelin::gdiplus
