// The text and vector drawing libraries (pango, cairo and the glib they stand on) are not linked
// into the programs: each of their functions that the platform layers call is a small entry of
// this library that jumps through a slot. The slots start out pointing at the binder, which loads
// the libraries, fills every slot and carries the first call on, so a program pays for loading
// them on the first call instead of before `main`, and one that never draws (a snapshot copied
// straight into its bitmap and written as a PNG file) never loads them.
//
// The functions bound this way are listed in Functions.def; a function of these libraries that
// the code starts to call is added there (the link fails until it is).
#pragma once

namespace korvelin::lazylibs {

// Whether the libraries are bound. The first call binds them; when a library or one of the listed
// functions cannot be found, the program ends with a message on standard error, as the system's
// loader ends a program whose libraries are missing.
bool Loaded();

}  // namespace korvelin::lazylibs
