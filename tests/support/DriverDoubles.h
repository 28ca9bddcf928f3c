// Stand-ins for a few OpenGL and EGL entry points of the driver (the test program is linked with
// --wrap for them): each hands the call on to the driver unless a test arms it to fail as the
// driver fails where its memory runs out.
#pragma once

#include <cstdint>

namespace d3dtest {

// The next draw without indices throws std::bad_alloc from inside the driver, as its shader
// compiler does where its `new` is refused.
void ThrowFromNextDraw();
// Every initialisation of an EGL display throws std::bad_alloc, as the code the driver loads does
// where its static constructors are refused memory.
void ThrowFromDisplayInitialisation();
// The next `count` shader compiles do not happen, as where the compiler ran short of memory at its
// start: the shader is left uncompiled, with an empty log.
void SkipShaderCompiles(int count);
// The next `count` shader sources are replaced by a source with an error in it.
void BreakShaderSources(int count);
// The next glGetError answers GL_OUT_OF_MEMORY, as the driver does after an allocation of its own
// failed (a texture's storage, a clear).
void ReportOutOfMemoryOnce();
// The n-th glGetError from now (counted from 1) answers GL_OUT_OF_MEMORY; 0 disarms it.
void ReportOutOfMemoryAt(uint64_t n);
// The next glTexImage2D, glTexSubImage2D or glBufferData is not done and the next glGetError
// answers GL_OUT_OF_MEMORY, as where the driver could not allocate the storage or the upload.
void FailNextTexImage();
void FailNextTexSubImage();
void FailNextBufferData();
// The next glRenderbufferStorageMultisample likewise (a depth buffer's or a multisampled target's).
void FailNextRenderbufferStorage();
// The next glTexImage2D or glRenderbufferStorageMultisample is not done and nothing is told, as
// where the implementation does not make storage for a cause other than memory (a size it does
// not take): the framebuffer it belongs to is incomplete.
void SkipNextTexImage();
void SkipNextRenderbufferStorage();
// The next `count` framebuffer checks answer GL_FRAMEBUFFER_UNSUPPORTED; with a negative count
// every one does, until this is called again with 0.
void FailFramebufferChecks(int count);
// While on, every time the errors are asked for GL_OUT_OF_MEMORY is among them, as where the driver
// runs short at every frame: the first glGetError answers it, the one after it what OpenGL holds.
void ReportOutOfMemoryAtEveryQuestion(bool on);

// Calls into the driver counted since the program started.
uint64_t ShaderCompiles();
uint64_t ErrorQueries();

}  // namespace d3dtest
