/*
 * Passes a handful of OpenGL and EGL calls on to the driver and, when armed, makes one throw, do
 * nothing or answer an error instead. The functions in d3dtest set atomic flags and counters; the
 * __wrap_ functions read them at the next matching call, and most arms are used up there. A
 * simulated lack of memory takes two steps: the wrapper of the failing call drops it and sets
 * g_outOfMemoryIn, and the wrapper of glGetError then reports the error.
 */
#include "support/DriverDoubles.h"

#include "d3d8/Gl.h"

#include <EGL/egl.h>

#include <atomic>
#include <new>

extern "C" {
// The linker resolves a __real_ name to the wrapped function itself. A wrapper that called the
// plain name would come back to itself.
void __real_glDrawArrays(GLenum mode, GLint first, GLsizei count);
void __real_glCompileShader(GLuint shader);
void __real_glShaderSource(GLuint shader, GLsizei count, const GLchar* const* string, const GLint* length);
GLenum __real_glGetError();
void __real_glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border,
                         GLenum format, GLenum type, const void* pixels);
void __real_glTexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                            GLenum type, const void* pixels);
void __real_glBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage);
void __real_glRenderbufferStorageMultisample(GLenum target, GLsizei samples, GLenum internalFormat, GLsizei width,
                                            GLsizei height);
GLenum __real_glCheckFramebufferStatus(GLenum target);
EGLBoolean __real_eglInitialize(EGLDisplay display, EGLint* major, EGLint* minor);
}

namespace {

std::atomic<bool> g_throwFromDraw{false};
std::atomic<bool> g_throwFromInitialisation{false};
std::atomic<int> g_skippedCompiles{0};
std::atomic<int> g_brokenSources{0};
std::atomic<uint64_t> g_outOfMemoryIn{0};  // glGetError calls until the one that reports it
std::atomic<bool> g_failTexImage{false};
std::atomic<bool> g_skipTexImage{false};
std::atomic<bool> g_skipRenderbufferStorage{false};
std::atomic<int> g_incompleteChecks{0};  // negative: every one
std::atomic<bool> g_failTexSubImage{false};
std::atomic<bool> g_failBufferData{false};
std::atomic<bool> g_failRenderbufferStorage{false};
std::atomic<bool> g_outOfMemoryAtEveryQuestion{false};
std::atomic<bool> g_lastAnsweredOutOfMemory{false};
std::atomic<uint64_t> g_compiles{0};
std::atomic<uint64_t> g_errorQueries{0};

// Takes one of `counter`'s armed calls.
bool TakeOne(std::atomic<int>& counter)
{
    // A failed exchange reloads `left`, so two threads cannot take the same armed call, and the
    // counter stops at 0. From 2, two calls get true and the third false. A negative counter is
    // left alone and gives false.
    int left = counter.load();
    while (left > 0 && !counter.compare_exchange_weak(left, left - 1)) {
    }
    return left > 0;
}

}  // namespace

extern "C" {

void __wrap_glDrawArrays(GLenum mode, GLint first, GLsizei count)
{
    // The exchange disarms before the throw, so a second try at the draw reaches the driver.
    if (g_throwFromDraw.exchange(false))
        throw std::bad_alloc();
    __real_glDrawArrays(mode, first, count);
}

void __wrap_glCompileShader(GLuint shader)
{
    // Counted before the skip, so ShaderCompiles() includes the compiles that were left out.
    ++g_compiles;
    if (TakeOne(g_skippedCompiles))
        return;
    __real_glCompileShader(shader);
}

void __wrap_glShaderSource(GLuint shader, GLsizei count, const GLchar* const* string, const GLint* length)
{
    if (TakeOne(g_brokenSources)) {
        // The name is declared nowhere, so the compile that follows fails with a real error. The
        // null length makes OpenGL read the text up to its terminating zero.
        const GLchar* broken = "#version 330 core\nvoid main() { undeclaredName = 1.0; }\n";
        __real_glShaderSource(shader, 1, &broken, nullptr);
        return;
    }
    __real_glShaderSource(shader, count, string, length);
}

GLenum __wrap_glGetError()
{
    ++g_errorQueries;
    // `left` ends as the value before this query's own step down. Armed with 3, the queries see 3,
    // 2 and 1, and the third one reports. At 0 nothing is armed.
    uint64_t left = g_outOfMemoryIn.load();
    while (left > 0 && !g_outOfMemoryIn.compare_exchange_weak(left, left - 1)) {
    }
    // OpenGL is not asked here, so an error it holds stays for a later query.
    if (left == 1)
        return GL_OUT_OF_MEMORY;
    // Every question finds the error once: the one after it, which a caller taking every error
    // asks, answers what OpenGL holds.
    if (g_outOfMemoryAtEveryQuestion && !g_lastAnsweredOutOfMemory.exchange(true))
        return GL_OUT_OF_MEMORY;
    // Clearing this lets the next query report again: while the mode is on, the answers alternate
    // between out of memory and what OpenGL holds.
    g_lastAnsweredOutOfMemory = false;
    return __real_glGetError();
}

void __wrap_glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border,
                         GLenum format, GLenum type, const void* pixels)
{
    if (g_failTexImage.exchange(false)) {
        // This replaces a countdown still running from ReportOutOfMemoryAt.
        g_outOfMemoryIn = 1;
        return;
    }
    // Tested after the failure: with both armed, the first call fails and the second is skipped.
    if (g_skipTexImage.exchange(false))
        return;
    __real_glTexImage2D(target, level, internalFormat, width, height, border, format, type, pixels);
}

void __wrap_glTexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                            GLenum type, const void* pixels)
{
    if (g_failTexSubImage.exchange(false)) {
        g_outOfMemoryIn = 1;
        return;
    }
    __real_glTexSubImage2D(target, level, x, y, width, height, format, type, pixels);
}

void __wrap_glBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage)
{
    // The call is dropped whole, so the buffer keeps the store it had.
    if (g_failBufferData.exchange(false)) {
        g_outOfMemoryIn = 1;
        return;
    }
    __real_glBufferData(target, size, data, usage);
}

void __wrap_glRenderbufferStorageMultisample(GLenum target, GLsizei samples, GLenum internalFormat, GLsizei width,
                                            GLsizei height)
{
    if (g_failRenderbufferStorage.exchange(false)) {
        g_outOfMemoryIn = 1;
        return;
    }
    if (g_skipRenderbufferStorage.exchange(false))
        return;
    __real_glRenderbufferStorageMultisample(target, samples, internalFormat, width, height);
}

GLenum __wrap_glCheckFramebufferStatus(GLenum target)
{
    // The negative case needs its own test, since TakeOne gives false for it.
    if (g_incompleteChecks.load() < 0 || TakeOne(g_incompleteChecks))
        return GL_FRAMEBUFFER_UNSUPPORTED;
    return __real_glCheckFramebufferStatus(target);
}

EGLBoolean __wrap_eglInitialize(EGLDisplay display, EGLint* major, EGLint* minor)
{
    // Read without clearing, unlike the flag for draws, so every later initialisation throws too.
    if (g_throwFromInitialisation)
        throw std::bad_alloc();
    return __real_eglInitialize(display, major, minor);
}

}  // extern "C"

namespace d3dtest {

void ThrowFromNextDraw() { g_throwFromDraw = true; }
void ThrowFromDisplayInitialisation() { g_throwFromInitialisation = true; }
// The count is set, not added: it replaces what is left of an earlier one, and 0 disarms.
void SkipShaderCompiles(int count) { g_skippedCompiles = count; }
void BreakShaderSources(int count) { g_brokenSources = count; }
void ReportOutOfMemoryOnce() { g_outOfMemoryIn = 1; }
void ReportOutOfMemoryAt(uint64_t n) { g_outOfMemoryIn = n; }
void FailNextTexImage() { g_failTexImage = true; }
void FailNextTexSubImage() { g_failTexSubImage = true; }
void FailNextBufferData() { g_failBufferData = true; }
void FailNextRenderbufferStorage() { g_failRenderbufferStorage = true; }
void SkipNextTexImage() { g_skipTexImage = true; }
void SkipNextRenderbufferStorage() { g_skipRenderbufferStorage = true; }
void FailFramebufferChecks(int count) { g_incompleteChecks = count; }
void ReportOutOfMemoryAtEveryQuestion(bool on)
{
    // Cleared before the mode goes on, so the first query after it reports the error even if the
    // mode was last left halfway through a pair.
    g_lastAnsweredOutOfMemory = false;
    g_outOfMemoryAtEveryQuestion = on;
}
// The totals are not reset; for one stretch of work, take the difference of two readings.
uint64_t ShaderCompiles() { return g_compiles; }
uint64_t ErrorQueries() { return g_errorQueries; }

}  // namespace d3dtest
