#include "d3d8/EglContext.h"

#include "d3d8/DriverBoundary.h"
#include "d3d8/Gl.h"

#include <EGL/eglext.h>

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

namespace korvelin::d3d {

// The sample counts the implementation offers for an internal format of renderbuffers, read
// into fixed storage.
struct SampleCounts {
    static constexpr int kMost = 32;
    GLint values[kMost] = {};
    int count = 0;

    bool Has(int samples) const { return std::find(values, values + count, samples) != values + count; }
};

// What the probe context tells about the implementation, gathered without an allocation of the
// layer's: its strings stay the driver's.
struct ProbeFindings {
    const char* vendor = nullptr;
    const char* renderer = nullptr;
    const char* version = nullptr;
    GLint maxTextureSize = 0;
    GLint maxClipDistances = 0;
    GLint maxTextureUnits = 0;
    GLint major = 0;
    GLint minor = 0;
    bool mirrorClampToEdge = false;
    SampleCounts colour;
    SampleCounts depths[3];
};

namespace {

// The API binding is per thread and starts as OpenGL ES.
void BindOpenGlApi()
{
    thread_local bool bound = false;
    if (!bound) {
        eglBindAPI(EGL_OPENGL_API);
        bound = true;
    }
}

// The context this layer last made current on the calling thread. Every draw asks whether its
// device's context is current; asking EGL costs a call into the dispatch library each time.
thread_local EGLContext t_currentContext = EGL_NO_CONTEXT;

bool MakeCurrentOnThread(EGLDisplay display, EGLContext context)
{
    return BehindDriverBoundary("making a context current", [&] {
        BindOpenGlApi();
        const bool made = eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) == EGL_TRUE;
        t_currentContext = made ? context : eglGetCurrentContext();
        return made;
    });
}

bool HasExtension(const char* list, const char* name)
{
    if (!list)
        return false;
    const size_t n = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n) {
        const bool startOk = p == list || p[-1] == ' ';
        const bool endOk = p[n] == ' ' || p[n] == 0;
        if (startOk && endOk)
            return true;
    }
    return false;
}

SampleCounts RenderbufferSampleCounts(GLenum internalFormat, bool canQuery, GLint maxSamples)
{
    SampleCounts counts;
    if (canQuery) {
        GLint n = 0;
        glGetInternalformativ(GL_RENDERBUFFER, internalFormat, GL_NUM_SAMPLE_COUNTS, 1, &n);
        counts.count = std::clamp<GLint>(n, 0, SampleCounts::kMost);
        if (counts.count > 0)
            glGetInternalformativ(GL_RENDERBUFFER, internalFormat, GL_SAMPLES, counts.count, counts.values);
    } else {
        for (GLint s = 2; s <= maxSamples && counts.count < SampleCounts::kMost; s *= 2)
            counts.values[counts.count++] = s;
    }
    return counts;
}

ProbeFindings ReadProbe()
{
    ProbeFindings found;
    auto text = [](GLenum name) { return reinterpret_cast<const char*>(glGetString(name)); };
    found.vendor = text(GL_VENDOR);
    found.renderer = text(GL_RENDERER);
    found.version = text(GL_VERSION);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &found.maxTextureSize);
    glGetIntegerv(GL_MAX_CLIP_DISTANCES, &found.maxClipDistances);
    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &found.maxTextureUnits);
    glGetIntegerv(GL_MAJOR_VERSION, &found.major);
    glGetIntegerv(GL_MINOR_VERSION, &found.minor);
    found.mirrorClampToEdge = found.major > 4 || (found.major == 4 && found.minor >= 4);
    GLint extensionCount = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &extensionCount);
    for (GLint i = 0; i < extensionCount && !found.mirrorClampToEdge; ++i) {
        const char* name = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (name && (std::strcmp(name, "GL_ARB_texture_mirror_clamp_to_edge") == 0 ||
                     std::strcmp(name, "GL_EXT_texture_mirror_clamp") == 0))
            found.mirrorClampToEdge = true;
    }
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    const bool canQuery = found.major > 4 || (found.major == 4 && found.minor >= 2);
    found.colour = RenderbufferSampleCounts(GL_RGBA8, canQuery, maxSamples);
    const GLenum depths[3] = {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT24, GL_DEPTH24_STENCIL8};
    for (int i = 0; i < 3; ++i)
        found.depths[i] = RenderbufferSampleCounts(depths[i], canQuery, maxSamples);
    while (glGetError() != GL_NO_ERROR) {
    }
    return found;
}


}  // namespace

namespace {

// The displays of the process, each made once, on the thread that asked first or on a thread of
// its own (EglDisplay::Prepare).
class DisplayTable {
public:
    static DisplayTable& Instance()
    {
        static DisplayTable table;
        return table;
    }

    // Returns the display for the key, made on this thread unless it is made elsewhere already.
    // What making it throws (memory that ran short) comes out here, and the display is made
    // again by the next call.
    template <class Make>
    EglDisplay* Get(void* key, Make make)
    {
        std::unique_lock<std::mutex> guard(lock_);
        Entry& entry = entries_[key];
        while (!entry.finished) {
            if (entry.started) {
                changed_.wait(guard);
                continue;
            }
            entry.started = true;
            guard.unlock();
            std::unique_ptr<EglDisplay> display;
            try {
                display = make(key);
            } catch (...) {
                guard.lock();
                Unstart(entry);
                throw;
            }
            guard.lock();
            Finish(entry, std::move(display));
        }
        return entry.display.get();
    }

    // A head start only: where no thread (or no memory for one, or for the display on it) can be
    // had, the display is made by the first Get, as if it had never been prepared.
    template <class Make>
    void Prepare(void* key, Make make)
    {
        if (!StartPreparing(key, make))
            return;
        // The calling thread waits for the preparation when it ends, and an exit on it does so
        // before anything else: exit() destroys the exiting thread's thread_local objects first
        // and only then calls the functions registered with atexit, among them those that the
        // implementation registers while it loads on the thread started here. Called while it
        // still loaded, they freed what it went on to use.
        static thread_local PreparationsAwaited awaited;
        (void)awaited;
    }

    // Until every display being prepared is made.
    void WaitForPreparations()
    {
        std::unique_lock<std::mutex> guard(lock_);
        changed_.wait(guard, [&] { return preparing_ == 0; });
    }

private:
    struct Entry {
        bool started = false;
        bool finished = false;
        std::unique_ptr<EglDisplay> display;
        std::thread thread;
    };

    struct PreparationsAwaited {
        PreparationsAwaited() = default;
        PreparationsAwaited(const PreparationsAwaited&) = delete;
        PreparationsAwaited& operator=(const PreparationsAwaited&) = delete;
        ~PreparationsAwaited() { Instance().WaitForPreparations(); }
    };

    // Whether a thread now makes the display.
    template <class Make>
    bool StartPreparing(void* key, Make make)
    {
        std::lock_guard<std::mutex> guard(lock_);
        try {
            std::call_once(forkHandlers_, [] { pthread_atfork(&WaitBeforeFork, nullptr, nullptr); });
            Entry& entry = entries_[key];
            if (entry.started || entry.finished || entry.thread.joinable())
                return false;  // made, being made, or prepared once already
            entry.thread = std::thread([this, key, make, &entry] {
                std::unique_ptr<EglDisplay> display;
                bool made = false;
                try {
                    display = make(key);
                    made = true;
                } catch (...) {
                }
                std::lock_guard<std::mutex> done(lock_);
                if (made)
                    Finish(entry, std::move(display));
                else
                    Unstart(entry);
                --preparing_;
                changed_.notify_all();
            });
            // The thread takes the lock before it looks at either.
            entry.started = true;
            ++preparing_;
            return true;
        } catch (const std::system_error&) {
        } catch (const std::bad_alloc&) {
        }
        return false;
    }

    DisplayTable() = default;
    // At exit the threads are joined: the OpenGL implementation must not be loading while the
    // process tears down.
    ~DisplayTable()
    {
        for (auto& [key, entry] : entries_)
            if (entry.thread.joinable())
                entry.thread.join();
    }

    void Finish(Entry& entry, std::unique_ptr<EglDisplay> display)
    {
        entry.display = std::move(display);
        entry.finished = true;
        changed_.notify_all();
    }

    // Making the display failed: the next Get makes it.
    void Unstart(Entry& entry)
    {
        entry.started = false;
        changed_.notify_all();
    }

    // A child of a fork has no preparing thread, so the fork waits for them: the child then
    // finds every display made (and the implementation's locks free).
    static void WaitBeforeFork() { Instance().WaitForPreparations(); }

    std::mutex lock_;
    std::condition_variable changed_;
    std::map<void*, Entry> entries_;
    int preparing_ = 0;
    std::once_flag forkHandlers_;
};

}  // namespace

std::unique_ptr<EglDisplay> EglDisplay::Make(void* nativeX11Display)
{
    std::unique_ptr<EglDisplay> display(new EglDisplay);
    if (!display->Initialise(nativeX11Display))
        display.reset();
    return display;
}

EglDisplay* EglDisplay::Get(void* nativeX11Display)
{
    return DisplayTable::Instance().Get(nativeX11Display, &EglDisplay::Make);
}

void EglDisplay::Prepare(void* nativeX11Display)
{
    DisplayTable::Instance().Prepare(nativeX11Display, &EglDisplay::Make);
}

bool EglDisplay::Initialise(void* nativeX11Display)
{
    // Loading the implementation and its probe context is the driver's work alone; what the
    // probe tells is then copied into the layer's memory.
    ProbeFindings found;
    const EGLContext probe = BehindDriverBoundary("loading", [&] { return Load(nativeX11Display, &found); });
    if (probe == EGL_NO_CONTEXT)
        return false;
    try {
        if (TakeImplementationInfo(found)) {
            spare_ = probe;
            return true;
        }
    } catch (...) {
        // Memory ran short for what is read: the probe goes, and the display is made again.
        DestroyContext(probe);
        throw;
    }
    DestroyContext(probe);
    return false;
}

EGLContext EglDisplay::Load(void* nativeX11Display, ProbeFindings* found)
{
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay)
        return EGL_NO_CONTEXT;
    if (nativeX11Display) {
        if (!HasExtension(clientExtensions, "EGL_EXT_platform_x11") && !HasExtension(clientExtensions, "EGL_KHR_platform_x11"))
            return EGL_NO_CONTEXT;
        display_ = getPlatformDisplay(EGL_PLATFORM_X11_EXT, nativeX11Display, nullptr);
        x11_ = true;
    } else {
        if (!HasExtension(clientExtensions, "EGL_MESA_platform_surfaceless"))
            return EGL_NO_CONTEXT;
        display_ = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    }
    if (display_ == EGL_NO_DISPLAY)
        return EGL_NO_CONTEXT;
    EGLint major = 0;
    EGLint minor = 0;
    if (!eglInitialize(display_, &major, &minor))
        return EGL_NO_CONTEXT;
    const char* extensions = eglQueryString(display_, EGL_EXTENSIONS);
    if (!HasExtension(extensions, "EGL_KHR_surfaceless_context") || !HasExtension(extensions, "EGL_KHR_create_context"))
        return EGL_NO_CONTEXT;
    BindOpenGlApi();

    // On the X platform a config of the windows' kind; off-screen work needs none.
    const EGLint surfaceType = x11_ ? EGL_WINDOW_BIT : EGL_PBUFFER_BIT;
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, surfaceType, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                       EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_NONE};
    EGLint count = 0;
    if (!eglChooseConfig(display_, configAttributes, &config_, 1, &count) || count == 0) {
        if (x11_ || !HasExtension(extensions, "EGL_KHR_no_config_context"))
            return EGL_NO_CONTEXT;
        config_ = nullptr;  // EGL_NO_CONFIG_KHR
    }

    // Probe: a context must come up and report what the layer needs.
    EGLContext probe = CreateContext();
    if (probe == EGL_NO_CONTEXT)
        return EGL_NO_CONTEXT;
    if (!MakeCurrentOnThread(display_, probe)) {
        eglDestroyContext(display_, probe);
        return EGL_NO_CONTEXT;
    }
    *found = ReadProbe();
    MakeCurrentOnThread(display_, EGL_NO_CONTEXT);
    return probe;
}

void EglDisplay::DestroyContext(EGLContext context) const
{
    BehindDriverBoundary("destroying a context", [&] { eglDestroyContext(display_, context); });
}

bool EglDisplay::TakeImplementationInfo(const ProbeFindings& found)
{
    info_.vendor = found.vendor ? found.vendor : "";
    info_.renderer = found.renderer ? found.renderer : "";
    info_.version = found.version ? found.version : "";
    info_.maxTextureSize = found.maxTextureSize;
    info_.maxClipDistances = found.maxClipDistances;
    info_.maxTextureUnits = found.maxTextureUnits;
    info_.mirrorClampToEdge = found.mirrorClampToEdge;
    // Multisampling: counts that colour and all depth formats share.
    info_.sampleCounts.clear();
    for (int i = 0; i < found.colour.count; ++i) {
        const int samples = found.colour.values[i];
        bool shared = samples >= 2 && samples <= 16;
        for (const SampleCounts& depth : found.depths)
            shared = shared && depth.Has(samples);
        if (shared && std::find(info_.sampleCounts.begin(), info_.sampleCounts.end(), samples) == info_.sampleCounts.end())
            info_.sampleCounts.push_back(samples);
    }
    std::sort(info_.sampleCounts.begin(), info_.sampleCounts.end());
    return info_.maxTextureSize > 0 && (found.major > 3 || (found.major == 3 && found.minor >= 3));
}

EGLContext EglDisplay::TakeContext()
{
    {
        std::lock_guard<std::mutex> guard(spareLock_);
        if (spare_ != EGL_NO_CONTEXT)
            return std::exchange(spare_, EGL_NO_CONTEXT);
    }
    return CreateContext();
}

EGLContext EglDisplay::CreateContext() const
{
    return BehindDriverBoundary("making a context", [&] {
        BindOpenGlApi();
        const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3,
                                     EGL_CONTEXT_MINOR_VERSION, 3,
                                     EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                     EGL_NONE};
        return eglCreateContext(display_, config_, EGL_NO_CONTEXT, attributes);
    });
}

std::unique_ptr<EglContext> EglContext::Create(EglDisplay* display)
{
    if (!display)
        return nullptr;
    EGLContext context = display->TakeContext();
    if (context == EGL_NO_CONTEXT)
        return nullptr;
    try {
        return std::unique_ptr<EglContext>(new EglContext(display, context));
    } catch (const std::bad_alloc&) {
        display->DestroyContext(context);
        throw;
    }
}

EglContext::~EglContext()
{
    Release();
    // A context still current on another thread is destroyed by EGL once released there.
    display_->DestroyContext(context_);
}

bool EglContext::IsCurrent() const { return t_currentContext == context_; }

bool EglContext::MakeCurrent()
{
    if (t_currentContext == context_)
        return true;
    return MakeCurrentOnThread(display_->Handle(), context_);
}

void EglContext::Release()
{
    if (IsCurrent())
        MakeCurrentOnThread(display_->Handle(), EGL_NO_CONTEXT);
}

}  // namespace korvelin::d3d
