// The monitors of an X screen: RandR's monitors (or its active CRTCs on older servers, or the
// whole screen), the primary one first, each with the work area the desktop announces in
// _NET_WORKAREA (the monitor itself where there is none).
#pragma once

#include "win32/user/Backend.h"

#include <X11/Xlib.h>

#include <vector>

namespace korvelin::x11 {

std::vector<user::MonitorDesc> QueryMonitors(Display* display, int screen);

}  // namespace korvelin::x11
