// The text and vector drawing libraries (pango, cairo and the glib they stand on) are not linked
// into the programs: each of their functions that the platform layers call is a small entry of
// this library that jumps through a slot. The slots start out pointing at the binder, which loads
// the libraries, fills every slot and carries the first call on, so a program pays for loading
// them on the first call instead of before `main`. A program that knows it will soon need them
// loads them on a thread of its own meanwhile (LoadInBackground); OpenGL's start-up does so once
// its own libraries are in, while the context is made.
//
// The functions bound this way are listed in Functions.def; a function of these libraries that
// the code starts to call is added there (the link fails until it is).
#pragma once

namespace korvelin::lazylibs {

// Loads and binds the libraries on a thread of its own unless that has begun already. A process
// that ends meanwhile waits for the load at exit.
void LoadInBackground();

// Loads and binds the libraries now, waiting for a load already under way. Ends the program with
// a message on standard error when a library or one of the listed functions cannot be found, as
// the system's loader ends a program whose libraries are missing.
void Load();

// Whether the libraries are bound (for tests).
bool Loaded();

}  // namespace korvelin::lazylibs
