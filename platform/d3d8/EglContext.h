// EGL displays and OpenGL contexts.
//
// One EglDisplay per native display, kept for the life of the process: the surfaceless platform
// when there is no X display (off-screen work and tests), the X11 platform otherwise. Each
// device owns one EglContext (desktop OpenGL 3.3 core) and renders into framebuffer objects;
// pictures reach windows as read-back pixels, so no context ever has a window surface.
#pragma once

#include <EGL/egl.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace korvelin::d3d {

struct ProbeFindings;

// What a probe context found out about the OpenGL implementation.
struct GlImplementationInfo {
    std::string vendor;
    std::string renderer;
    std::string version;
    int maxTextureSize = 0;
    int maxClipDistances = 0;
    int maxTextureUnits = 0;
    bool mirrorClampToEdge = false;
    // Sample counts above 1 that colour (RGBA8) and every depth format can be multisampled with,
    // ascending: the multisample types the layer offers.
    std::vector<int> sampleCounts;
};

class EglDisplay {
public:
    // The display for `nativeX11Display` (a Display*, or null for the surfaceless platform), or
    // null when no desktop OpenGL 3.3 context can be made on it. Answers are cached; an answer
    // being prepared is waited for.
    static EglDisplay* Get(void* nativeX11Display);
    // Starts making the display on a thread of its own, so that loading the OpenGL implementation
    // and its first context overlaps the caller's work until Get. A fork waits for it to finish,
    // and so does the program's exit.
    static void Prepare(void* nativeX11Display);

    EGLDisplay Handle() const { return display_; }
    EGLConfig Config() const { return config_; }
    bool IsX11() const { return x11_; }
    const GlImplementationInfo& Info() const { return info_; }

    // A new desktop OpenGL 3.3 core context, or EGL_NO_CONTEXT.
    EGLContext CreateContext() const;
    void DestroyContext(EGLContext context) const;
    // The same, handing out first the context that Initialise probed the implementation with
    // (only queried, never changed), so that the first device does not make a second one.
    EGLContext TakeContext();

private:
    EglDisplay() = default;
    static std::unique_ptr<EglDisplay> Make(void* nativeX11Display);
    bool Initialise(void* nativeX11Display);
    // The driver's part of Initialise: loads the implementation for the display and reads what a
    // probe context tells; the probe, or EGL_NO_CONTEXT.
    EGLContext Load(void* nativeX11Display, ProbeFindings* found);
    // What the implementation offers, into info_; whether it suffices. std::bad_alloc where
    // memory runs short.
    bool TakeImplementationInfo(const ProbeFindings& found);

    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLConfig config_ = nullptr;
    bool x11_ = false;
    GlImplementationInfo info_;
    std::mutex spareLock_;
    EGLContext spare_ = EGL_NO_CONTEXT;
};

// One context. Currency is per thread: MakeCurrent binds it to the calling thread, which fails
// while another thread has it current. Contexts are made current only through this class (and
// the display's probe), which remembers per thread which one is.
class EglContext {
public:
    static std::unique_ptr<EglContext> Create(EglDisplay* display);
    ~EglContext();
    EglContext(const EglContext&) = delete;
    EglContext& operator=(const EglContext&) = delete;

    EglDisplay* Display() const { return display_; }

    // True when this context is current on the calling thread (with any surface).
    bool IsCurrent() const;
    // Makes the context current on the calling thread.
    bool MakeCurrent();
    // Releases the calling thread's current context when it is this one.
    void Release();

private:
    EglContext(EglDisplay* display, EGLContext context) : display_(display), context_(context) {}

    EglDisplay* display_;
    EGLContext context_;
};

}  // namespace korvelin::d3d
