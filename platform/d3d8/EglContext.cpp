#include "d3d8/EglContext.h"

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
    BindOpenGlApi();
    const bool made = eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) == EGL_TRUE;
    t_currentContext = made ? context : eglGetCurrentContext();
    return made;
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

// The sample counts above 1 the implementation offers for an internal format of renderbuffers.
std::vector<int> RenderbufferSampleCounts(GLenum internalFormat, bool canQuery, GLint maxSamples)
{
    std::vector<int> counts;
    if (canQuery) {
        GLint n = 0;
        glGetInternalformativ(GL_RENDERBUFFER, internalFormat, GL_NUM_SAMPLE_COUNTS, 1, &n);
        if (n > 0) {
            counts.resize(static_cast<size_t>(n));
            glGetInternalformativ(GL_RENDERBUFFER, internalFormat, GL_SAMPLES, n, counts.data());
        }
    } else {
        for (GLint s = 2; s <= maxSamples; s *= 2)
            counts.push_back(s);
    }
    std::erase_if(counts, [](int c) { return c < 2 || c > 16; });
    std::sort(counts.begin(), counts.end());
    return counts;
}

std::string GlString(GLenum name)
{
    const GLubyte* s = glGetString(name);
    return s ? reinterpret_cast<const char*>(s) : "";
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
        std::lock_guard<std::mutex> guard(lock_);
        try {
            std::call_once(forkHandlers_, [] { pthread_atfork(&WaitBeforeFork, nullptr, nullptr); });
            Entry& entry = entries_[key];
            if (entry.started || entry.finished || entry.thread.joinable())
                return;  // made, being made, or prepared once already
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
        } catch (const std::system_error&) {
        } catch (const std::bad_alloc&) {
        }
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
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay)
        return false;
    if (nativeX11Display) {
        if (!HasExtension(clientExtensions, "EGL_EXT_platform_x11") && !HasExtension(clientExtensions, "EGL_KHR_platform_x11"))
            return false;
        display_ = getPlatformDisplay(EGL_PLATFORM_X11_EXT, nativeX11Display, nullptr);
        x11_ = true;
    } else {
        if (!HasExtension(clientExtensions, "EGL_MESA_platform_surfaceless"))
            return false;
        display_ = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    }
    if (display_ == EGL_NO_DISPLAY)
        return false;
    EGLint major = 0;
    EGLint minor = 0;
    if (!eglInitialize(display_, &major, &minor))
        return false;
    const char* extensions = eglQueryString(display_, EGL_EXTENSIONS);
    if (!HasExtension(extensions, "EGL_KHR_surfaceless_context") || !HasExtension(extensions, "EGL_KHR_create_context"))
        return false;
    BindOpenGlApi();

    // On the X platform a config of the windows' kind; off-screen work needs none.
    const EGLint surfaceType = x11_ ? EGL_WINDOW_BIT : EGL_PBUFFER_BIT;
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, surfaceType, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                       EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_NONE};
    EGLint count = 0;
    if (!eglChooseConfig(display_, configAttributes, &config_, 1, &count) || count == 0) {
        if (x11_ || !HasExtension(extensions, "EGL_KHR_no_config_context"))
            return false;
        config_ = nullptr;  // EGL_NO_CONFIG_KHR
    }

    // Probe: a context must come up and report what the layer needs.
    EGLContext probe = CreateContext();
    if (probe == EGL_NO_CONTEXT)
        return false;
    if (!MakeCurrentOnThread(display_, probe)) {
        eglDestroyContext(display_, probe);
        return false;
    }
    try {
        if (ReadImplementationInfo()) {
            spare_ = probe;
            return true;
        }
    } catch (...) {
        // Memory ran short for what is read: the probe goes, and the display is made again.
        MakeCurrentOnThread(display_, EGL_NO_CONTEXT);
        eglDestroyContext(display_, probe);
        throw;
    }
    eglDestroyContext(display_, probe);
    return false;
}

bool EglDisplay::ReadImplementationInfo()
{
    info_.vendor = GlString(GL_VENDOR);
    info_.renderer = GlString(GL_RENDERER);
    info_.version = GlString(GL_VERSION);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &info_.maxTextureSize);
    glGetIntegerv(GL_MAX_CLIP_DISTANCES, &info_.maxClipDistances);
    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &info_.maxTextureUnits);
    GLint glMajor = 0;
    GLint glMinor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &glMajor);
    glGetIntegerv(GL_MINOR_VERSION, &glMinor);
    info_.mirrorClampToEdge = glMajor > 4 || (glMajor == 4 && glMinor >= 4);
    GLint extensionCount = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &extensionCount);
    for (GLint i = 0; i < extensionCount && !info_.mirrorClampToEdge; ++i) {
        const char* name = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (name && (std::strcmp(name, "GL_ARB_texture_mirror_clamp_to_edge") == 0 ||
                     std::strcmp(name, "GL_EXT_texture_mirror_clamp") == 0))
            info_.mirrorClampToEdge = true;
    }
    // Multisampling: counts that colour and all depth formats share.
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    const bool canQuery = glMajor > 4 || (glMajor == 4 && glMinor >= 2);
    info_.sampleCounts = RenderbufferSampleCounts(GL_RGBA8, canQuery, maxSamples);
    for (GLenum depth : {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT24, GL_DEPTH24_STENCIL8}) {
        const std::vector<int> counts = RenderbufferSampleCounts(depth, canQuery, maxSamples);
        std::erase_if(info_.sampleCounts,
                      [&](int c) { return std::find(counts.begin(), counts.end(), c) == counts.end(); });
    }
    while (glGetError() != GL_NO_ERROR) {
    }
    MakeCurrentOnThread(display_, EGL_NO_CONTEXT);
    return info_.maxTextureSize > 0 && (glMajor > 3 || (glMajor == 3 && glMinor >= 3));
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
    BindOpenGlApi();
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3,
                                 EGL_CONTEXT_MINOR_VERSION, 3,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                 EGL_NONE};
    return eglCreateContext(display_, config_, EGL_NO_CONTEXT, attributes);
}

std::unique_ptr<EglContext> EglContext::Create(EglDisplay* display)
{
    if (!display)
        return nullptr;
    EGLContext context = display->TakeContext();
    if (context == EGL_NO_CONTEXT)
        return nullptr;
    return std::unique_ptr<EglContext>(new EglContext(display, context));
}

EglContext::~EglContext()
{
    Release();
    // A context still current on another thread is destroyed by EGL once released there.
    eglDestroyContext(display_->Handle(), context_);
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
