/*
 * Implements a Direct3D 8 device on OpenGL, in an EGL context of its own. Setters check their
 * arguments and record them in state_ or in counted binding slots. A draw or clear opens a
 * GlScope, which takes the device's recursive mutex, makes the context current and runs queued
 * uploads and deletions; it then brings framebuffer, textures and program in line with the
 * recorded state and issues the OpenGL call. Present hands the back buffer to presenter_. Memory
 * shortages and failed targets are remembered for the frame and answered by EndScene, so drawing
 * belongs between BeginScene and EndScene.
 */
#include "d3d8/Device.h"

#include "d3d8/Adapter.h"
#include "d3d8/Direct3D8.h"
#include "d3d8/DriverBoundary.h"
#include "d3d8/IndexBuffer.h"
#include "d3d8/MatrixMath.h"
#include "d3d8/Surface.h"
#include "d3d8/Texture.h"
#include "d3d8/VertexBuffer.h"
#include "d3d8/WindowSystem.h"
#include "win32/kernel/VectorRoom.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <utility>

namespace korvelin::d3d {

// Where a draw reads its vertices and indices.
struct DrawSource {
    VertexLayout layout;
    GLuint vertexBuffer = 0;
    // The draws leave this at 0; where to start within a stream is given by first or baseVertex
    // instead, counted in vertices.
    uintptr_t vertexBase = 0;
    UINT stride = 0;
    UINT first = 0;  // first vertex of a draw without indices
    bool indexed = false;
    GLuint indexBuffer = 0;
    // In bytes, handed to OpenGL through the pointer argument of the indexed draw: start index 6
    // with 16-bit indices gives 12.
    uintptr_t indexOffset = 0;
    GLenum indexType = GL_UNSIGNED_SHORT;
    // OpenGL adds this to each index it reads before fetching the vertex, so the index buffer
    // itself stays unchanged.
    GLint baseVertex = 0;
};

namespace {

// Bounds palette numbers, so that one large number cannot make SetPaletteEntries grow its array
// without limit: 16384 palettes of 256 four-byte entries come to 16 MiB at most.
constexpr UINT kMaxPalettes = 16384;

// How many vertices, or indices in an indexed draw, a number of primitives consumes. Four
// triangles take 12 in a list but 6 in a strip or fan, where neighbours share vertices. Zero
// primitives still give 1 or 2 for strips and fans, so the draws test primitiveCount themselves.
UINT VertexCount(D3DPRIMITIVETYPE type, UINT primitives)
{
    switch (type) {
    case D3DPT_POINTLIST: return primitives;
    case D3DPT_LINELIST: return primitives * 2;
    case D3DPT_LINESTRIP: return primitives + 1;
    case D3DPT_TRIANGLELIST: return primitives * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return primitives + 2;
    default: return 0;
    }
}

// The default covers the triangle list; values outside the enumeration are turned away by
// ValidPrimitive before a draw gets here.
GLenum PrimitiveMode(D3DPRIMITIVETYPE type)
{
    switch (type) {
    case D3DPT_POINTLIST: return GL_POINTS;
    case D3DPT_LINELIST: return GL_LINES;
    case D3DPT_LINESTRIP: return GL_LINE_STRIP;
    case D3DPT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN: return GL_TRIANGLE_FAN;
    default: return GL_TRIANGLES;
    }
}

// The primitive types are consecutive, so two comparisons cover them. The draws need this test
// because VertexCount answers 0 for an unknown type, which would slip through their range checks.
bool ValidPrimitive(D3DPRIMITIVETYPE type) { return type >= D3DPT_POINTLIST && type <= D3DPT_TRIANGLEFAN; }

// Puts value into a binding slot and moves the device's internal reference from the old object to
// the new one. Either may be null, which is how a slot is filled for the first time or emptied.
template <class T>
void ReplaceBinding(T*& slot, T* value)
{
    if (slot == value)
        return;
    if (value)
        value->AddInternalRef();
    // The slot holds the new value before the old object is released, so nothing that the release
    // sets off can find a pointer to a dying object in it.
    T* old = slot;
    slot = value;
    if (old)
        old->ReleaseInternalRef();
}

// Hands an object to the program through a Get call, with a reference added that the caller must
// release. A null object counts as success: GetTexture on an empty stage answers D3D_OK and a null
// pointer. Getters that treat an empty slot as an error test for it first.
template <class Interface, class T>
HRESULT HandOut(T* object, Interface** out)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = object;
    if (object)
        object->AddRef();
    return D3D_OK;
}

}  // namespace

// The cast gives null for a null pointer and also for a device implemented by someone else, so
// callers have one value to test.
Device* DeviceFromInterface(IDirect3DDevice8* device) { return dynamic_cast<Device*>(device); }

// ---------------------------------------------------------------------------------------------
// Creation, lifetime and context currency.

HRESULT Device::Create(Direct3D8* d3d, const Adapter& adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                       D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice8** device)
{
    // The out pointer is cleared before the remaining checks, so each later failure leaves the
    // caller with a null device instead of an old value.
    if (!device)
        return D3DERR_INVALIDCALL;
    *device = nullptr;
    if (!parameters)
        return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL)
        return D3DERR_NOTAVAILABLE;
    // Exactly one way of processing vertices must be asked for. Masking and then comparing with
    // each flag alone refuses none at all as well as two together, such as software with hardware.
    const DWORD processing = behaviorFlags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING |
                                              D3DCREATE_MIXED_VERTEXPROCESSING);
    if (processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING && processing != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
        processing != D3DCREATE_MIXED_VERTEXPROCESSING)
        return D3DERR_INVALIDCALL;
    // Memory that runs short for the context's or the device's own objects makes no device.
    std::unique_ptr<EglContext> context;
    Device* created = nullptr;
    try {
        // A null context means the display cannot give one and is answered as not available;
        // memory running short arrives as an exception instead and gets its own answer below.
        context = EglContext::Create(d3d->Display());
        if (!context)
            return D3DERR_NOTAVAILABLE;
        created = new Device(d3d, adapter, type, focusWindow, behaviorFlags, std::move(context));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // The device owns the context by now, so a failure from here on is undone through Release and
    // not piece by piece.
    const HRESULT hr = created->ApplyPresentParameters(parameters);
    if (FAILED(hr)) {
        created->Release();
        return hr;
    }
    *device = created;
    return D3D_OK;
}

namespace {

// Every live device, for the windows that go.
std::mutex& LiveDevicesLock()
{
    // Built on first use, so neither the lock nor the set below depends on the order in which
    // static objects of different source files are initialised.
    static std::mutex lock;
    return lock;
}

// Read and changed only while LiveDevicesLock is held.
std::set<Device*>& LiveDevices()
{
    static std::set<Device*> devices;
    return devices;
}

}  // namespace

void ReleaseWindowResources(HWND window)
{
    // Held for the whole walk, so a device being destroyed on another thread cannot leave the set
    // halfway through. The order is this lock first, then each device's mutex_ inside
    // ForgetWindow; code that holds a device's mutex_ must not ask for this lock, or two threads
    // could wait for each other.
    std::lock_guard<std::mutex> lock(LiveDevicesLock());
    for (Device* device : LiveDevices())
        device->ForgetWindow(window);
}

// presenter_ is built from *context_, so context_ has to be declared before it in the class:
// members are initialised in the order of declaration, not in the order written here.
Device::Device(Direct3D8* d3d, const Adapter& adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
               std::unique_ptr<EglContext> context)
    : d3d_(d3d), adapterOrdinal_(adapter.Ordinal()), type_(type), focusWindow_(focusWindow),
      behaviorFlags_(behaviorFlags), caps_(adapter.Caps()), displayMode_(adapter.DisplayMode()),
      context_(std::move(context)), pipeline_(*this), presenter_(*context_)
{
    {
        std::lock_guard<std::mutex> lock(LiveDevicesLock());
        LiveDevices().insert(this);  // first: a device that memory ran short for holds nothing
    }
    // Keeps the Direct3D8 object alive for as long as the device exists; the last step of the
    // destructor gives the reference back.
    d3d_->AddRef();
}

// Takes the device's mutex because Present uses presenter_ under the same one, so a window cannot
// be forgotten in the middle of a presentation on another thread.
void Device::ForgetWindow(HWND window)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    presenter_.ForgetWindow(window);
}

Device::~Device()
{
    {
        // Leaving the list comes first, so a window that goes away on another thread can no longer
        // reach a device whose members are being torn down. The lock is let go again before mutex_
        // is taken.
        std::lock_guard<std::mutex> lock(LiveDevicesLock());
        LiveDevices().erase(this);
    }
    {
        // Pictures written into locks that OpenGL never used again are not wanted any more.
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        // The member is emptied before the walk, so a CancelUpload that arrives meanwhile erases
        // from the empty member and not from the vector being iterated. It also leaves the GlScope
        // below no uploads to run.
        for (Surface* surface : std::exchange(pendingUploads_, {}))
            surface->DropUpload();
    }
    {
        // Bindings and implicit surfaces are released inside a scope, so that OpenGL names they
        // give up can be deleted at once where the context could be made current.
        GlScope scope(*this);
        ReleaseBindings();
        ReleaseImplicitSurfaces();
        // These names exist only once EnsureGlReady has run; a device that never drew, cleared or
        // presented has none to delete.
        if (scope.Ok() && glReady_) {
            pipeline_.Release();
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glDeleteFramebuffers(1, &framebuffer_);
            const GLuint buffers[2] = {streamingBuffer_, streamingIndexBuffer_};
            glDeleteBuffers(2, buffers);
            ProcessPendingGlWork();
        }
        presenter_.Release(scope.Ok());
    }
    // This has to wait until the block above has closed, because the destructor of GlScope still
    // uses the context.
    context_.reset();  // OpenGL objects not deleted above go with the context
    d3d_->Release();
}

// Writes the out pointer on both paths, null for an interface it does not offer, so a caller that
// overlooks the result cannot go on with an old value. A successful answer carries a reference of
// its own.
HRESULT Device::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDirect3DDevice8) {
        *object = static_cast<IDirect3DDevice8*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG Device::AddRef() { return ++refs_; }

ULONG Device::Release()
{
    // The count is kept in a local because refs_ is gone once the object has deleted itself.
    const ULONG n = --refs_;
    if (n == 0)
        delete this;
    return n;
}

// Holds the device's mutex for its whole life and tries to make the context current; callers ask
// Ok() before using OpenGL. Scopes may nest on one thread, as the mutex is recursive. An inner
// scope finds the context current already and leaves madeCurrent_ unset, so it does not take the
// context away from the outer one.
Device::GlScope::GlScope(Device& device) : device_(device), lock_(device.mutex_)
{
    if (device.context_->IsCurrent()) {
        ok_ = true;
    } else {
        ok_ = device.context_->MakeCurrent();
        madeCurrent_ = ok_;
    }
    if (ok_)
        device.ProcessPendingGlWork();
}

Device::GlScope::~GlScope()
{
    // Only the drawing thread keeps the context; another thread would keep it from drawing.
    if (madeCurrent_ && std::this_thread::get_id() != device_.drawThread_)
        device_.context_->Release();
}

// Deletes at once where the context is current, otherwise queues the name for the next GlScope
// that has it. That lets a texture be released on a thread that does no drawing.
void Device::DeleteGlTexture(GLuint name)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (context_ && context_->IsCurrent()) {
        // OpenGL may give the same number to the next texture it makes, so pipeline_ must drop
        // what it knows about the name, or it could take the new texture for the old one.
        pipeline_.ForgetTexture(name);
        glDeleteTextures(1, &name);
    } else {
        // Relies on the room that ReserveGlDeletion made beforehand, so that giving up a name need
        // not find memory.
        pendingTextures_.push_back(name);
    }
}

// To be called once for each object that will hold OpenGL names, before it gets them, and matched
// by ReturnGlDeletion when it goes. Any shortage of memory then shows while the object is being
// made, where it can still be answered, and not while it is being destroyed. With three holders
// counted already, room is 2 * (3 + 1) = 8.
void Device::ReserveGlDeletion()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // A holder hands over at most two names of a kind before the lists are next emptied: a
    // surface's storage made anew (while the context is current, so at once), then its own.
    const size_t room = 2 * (glNameHolders_ + 1);
    ReserveMore(pendingTextures_, room);
    ReserveMore(pendingBuffers_, room);
    ReserveMore(pendingRenderbuffers_, room);
    // Counted last: if reserving throws, the count still matches the holders that exist.
    ++glNameHolders_;
}

// Room already made is kept; only the figure from which later room is worked out goes down.
void Device::ReturnGlDeletion()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    --glNameHolders_;
}

void Device::DeleteGlBuffer(GLuint name)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (context_ && context_->IsCurrent()) {
        // As for textures: the number may come back for a new buffer, so pipeline_ has to forget
        // it before the deletion.
        pipeline_.ForgetBuffer(name);
        glDeleteBuffers(1, &name);
    } else {
        pendingBuffers_.push_back(name);
    }
}

// The same choice between now and later as for textures. Renderbuffers are attached by
// PrepareFramebuffer and not bound through pipeline_, so there is nothing to tell it.
void Device::DeleteGlRenderbuffer(GLuint name)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (context_ && context_->IsCurrent())
        glDeleteRenderbuffers(1, &name);
    else
        pendingRenderbuffers_.push_back(name);
}

// Additions and subtractions have to balance over a resource's life, because Reset refuses to work
// and marks the device lost while the total is above zero.
void Device::CountDefaultPoolResource(int delta)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    defaultPoolResources_ += delta;
}

// The queue holds plain pointers, so a surface that goes away while queued has to be taken out
// here, or ProcessPendingGlWork would call Upload on a dead object. One that is not queued changes
// nothing.
void Device::CancelUpload(Surface* surface)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::erase(pendingUploads_, surface);
}

// Needs the context current on this thread. Each GlScope that has the context calls it on entry,
// so the caller's own OpenGL work starts with nothing left over from other threads except uploads
// that had to wait.
void Device::ProcessPendingGlWork()
{
    BehindDriverBoundary("uploading", [&] {
        // First the written locks, so that whatever OpenGL does next sees their pictures; a surface
        // locked again meanwhile, or one memory ran short for, keeps its place.
        if (!pendingUploads_.empty())
            std::erase_if(pendingUploads_, [](Surface* surface) { return surface->Upload(); });
        for (GLuint name : pendingTextures_) {
            pipeline_.ForgetTexture(name);
            glDeleteTextures(1, &name);
        }
        for (GLuint name : pendingBuffers_) {
            pipeline_.ForgetBuffer(name);
            glDeleteBuffers(1, &name);
        }
        if (!pendingRenderbuffers_.empty())
            glDeleteRenderbuffers(static_cast<GLsizei>(pendingRenderbuffers_.size()), pendingRenderbuffers_.data());
        // Clearing keeps the capacity, so the room made by ReserveGlDeletion remains for the next
        // names.
        pendingTextures_.clear();
        pendingBuffers_.clear();
        pendingRenderbuffers_.clear();
    });
}

// Asks OpenGL whether it ran out of memory since the last question and passes the answer to each
// storage in the unasked_ list: SpecifyAgain if it did, Confirmed if not. Needs the context
// current. The list and its byte count are empty afterwards.
bool Device::AskGlForMemoryErrors()
{
    // An implementation may hold more than one error; every one is taken.
    const bool shortOfMemory = BehindDriverBoundary("asking for errors", [] {
        bool outOfMemory = false;
        for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError())
            outOfMemory = outOfMemory || error == GL_OUT_OF_MEMORY;
        return outOfMemory;
    });
    // Only ever raised here, never lowered: a later question with a good answer must not hide a
    // shortage from earlier in the frame. EndScene reads the flag and clears it.
    if (shortOfMemory)
        frameShortOfMemory_ = true;
    // Which call ran short OpenGL does not say: everything made or filled since takes the answer.
    for (UnaskedStorage* storage = unasked_; storage;) {
        // The successor is read before the links are cleared, as the walk could not go on
        // otherwise. The storage is also marked as no longer waiting before it is called.
        UnaskedStorage* next = storage->next_;
        storage->previous_ = storage->next_ = nullptr;
        storage->waiting_ = false;
        if (shortOfMemory)
            storage->SpecifyAgain();
        else
            storage->Confirmed();
        storage = next;
    }
    unasked_ = nullptr;
    unaskedBytes_ = 0;
    return shortOfMemory;
}

// Enters a storage that was just made or filled into the list of those waiting for OpenGL's
// answer. The links live in the storage itself, so this takes no memory. One that waits already
// keeps its single place and adds only its bytes.
void Device::AwaitQuestion(UnaskedStorage& storage, size_t heldBytes)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!storage.waiting_) {
        storage.waiting_ = true;
        storage.previous_ = nullptr;
        storage.next_ = unasked_;
        if (unasked_)
            unasked_->previous_ = &storage;
        unasked_ = &storage;
    }
    // A frame that uploads many textures (a scene's first, where they were not preloaded) would
    // otherwise hold them twice until its end.
    constexpr size_t kHeldBudget = size_t(32) << 20;
    // Bytes add up with each call until the next question sets them back to zero. With uploads of
    // 10 MiB each, the third brings the total to 30 MiB and nothing happens; the fourth makes 40
    // MiB, passes the budget of 32 MiB and asks. Without a current context the question waits, and
    // the total may grow past the budget.
    unaskedBytes_ += heldBytes;
    if (unaskedBytes_ > kHeldBudget && context_->IsCurrent())
        AskGlForMemoryErrors();
}

// A storage must come here before it is destroyed, since the list points straight at it. One that
// is not waiting is left alone, so calling this twice does no harm.
void Device::ForgetUnasked(UnaskedStorage& storage)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!storage.waiting_)
        return;
    // A waiting storage without a predecessor is the head of the list, so then unasked_ itself has
    // to move on.
    if (storage.previous_)
        storage.previous_->next_ = storage.next_;
    else
        unasked_ = storage.next_;
    if (storage.next_)
        storage.next_->previous_ = storage.previous_;
    storage.previous_ = storage.next_ = nullptr;
    storage.waiting_ = false;
}

// Makes the objects the device needs for itself, on first use and not in Create, because it needs
// the context current and Create opens no GlScope.
void Device::EnsureGlReady()
{
    if (glReady_)
        return;
    pipeline_.Initialise(context_->Display()->Info());
    glGenFramebuffers(1, &framebuffer_);
    glGenBuffers(1, &streamingBuffer_);
    glGenBuffers(1, &streamingIndexBuffer_);
    // A new framebuffer has no attachments yet, so the first PrepareFramebuffer has to make them.
    framebufferDirty_ = true;
    // Set last, so that an exception on the way leaves the whole step to be tried again. The
    // destructor reads the same flag to learn whether there are names to delete.
    glReady_ = true;
}

const GlImplementationInfo& Device::GlInfo() const { return context_->Display()->Info(); }

// ---------------------------------------------------------------------------------------------
// Presentation parameters, reset and the implicit surfaces.

HRESULT Device::ApplyPresentParameters(D3DPRESENT_PARAMETERS* parameters)
{
    // All work is done on a copy. The caller's structure gets the completed values on success; on
    // failure it stays as it was, except that a BackBufferCount above 1 is corrected to 1 so the
    // caller can ask again.
    D3DPRESENT_PARAMETERS p = *parameters;
    if (!p.Windowed)
        return D3DERR_INVALIDCALL;  // only windowed devices exist
    if (p.BackBufferCount > 1) {
        parameters->BackBufferCount = 1;
        return D3DERR_INVALIDCALL;
    }
    // A count of 0 is accepted and means one back buffer, as in Direct3D.
    p.BackBufferCount = 1;
    if (p.SwapEffect < D3DSWAPEFFECT_DISCARD || p.SwapEffect > D3DSWAPEFFECT_COPY_VSYNC)
        return D3DERR_INVALIDCALL;
    // An unknown format asks for that of the display.
    if (p.BackBufferFormat == D3DFMT_UNKNOWN)
        p.BackBufferFormat = displayMode_.Format;
    const Adapter* adapter = d3d_->FindAdapter(adapterOrdinal_);
    if (!adapter || FAILED(adapter->CheckDeviceType(type_, displayMode_.Format, p.BackBufferFormat, TRUE)))
        return D3DERR_INVALIDCALL;
    // A multisampled back buffer is resolved when presented, so its samples are discarded.
    if (p.MultiSampleType != D3DMULTISAMPLE_NONE &&
        (p.SwapEffect != D3DSWAPEFFECT_DISCARD ||
         FAILED(adapter->CheckDeviceMultiSampleType(type_, p.BackBufferFormat, TRUE, p.MultiSampleType)) ||
         (p.EnableAutoDepthStencil &&
          FAILED(adapter->CheckDeviceMultiSampleType(type_, p.AutoDepthStencilFormat, TRUE, p.MultiSampleType)))))
        return D3DERR_INVALIDCALL;
    // The values of the enumeration are the sample counts themselves: D3DMULTISAMPLE_4_SAMPLES is
    // 4, and no multisampling is 0.
    const UINT samples = static_cast<UINT>(p.MultiSampleType);
    if (p.EnableAutoDepthStencil) {
        const FormatInfo* depth = FindFormat(p.AutoDepthStencilFormat);
        if (!depth || !depth->depthStencil)
            return D3DERR_INVALIDCALL;
    }
    if (p.BackBufferWidth == 0 || p.BackBufferHeight == 0) {
        // The back buffer follows the device window's client area.
        SIZE size = {static_cast<LONG>(displayMode_.Width), static_cast<LONG>(displayMode_.Height)};
        // The client area is used only if a window is known and its area is not empty, as it is
        // for a minimised window; otherwise the display mode's size stands in, so the back buffer
        // does not come out with a zero side.
        const HWND window = p.hDeviceWindow ? p.hDeviceWindow : focusWindow_;
        IWindowSystem* windowSystem = InstalledWindowSystem();
        SIZE client{};
        if (windowSystem && window && windowSystem->ClientSize(window, &client) && client.cx > 0 && client.cy > 0)
            size = client;
        // Each side is filled in separately. Width 0 and height 600 with a client area of 800 by
        // 500 give a back buffer of 800 by 600.
        if (p.BackBufferWidth == 0)
            p.BackBufferWidth = static_cast<UINT>(size.cx);
        if (p.BackBufferHeight == 0)
            p.BackBufferHeight = static_cast<UINT>(size.cy);
    }

    // Both new surfaces are made before anything old is released, so a failure up to the end of
    // this part leaves the device with the surfaces and bindings it had.
    Surface* backBuffer = nullptr;
    HRESULT hr = Surface::CreateRenderTarget(this, p.BackBufferWidth, p.BackBufferHeight, p.BackBufferFormat, true,
                                             true, &backBuffer, samples);
    if (FAILED(hr))
        return hr;
    Surface* autoDepth = nullptr;
    if (p.EnableAutoDepthStencil) {
        hr = Surface::CreateDepthStencil(this, p.BackBufferWidth, p.BackBufferHeight, p.AutoDepthStencilFormat, true,
                                         &autoDepth, samples);
        if (FAILED(hr)) {
            // The new back buffer is not yet the device's, so it has to be given up here or it
            // would leak.
            backBuffer->ReleaseInternalRef();
            return hr;
        }
    }

    // Nothing below this point returns a failure. The old surfaces, textures and buffers are
    // unbound first, then the device drops its own references to the old implicit surfaces.
    ReleaseBindings();
    ReleaseImplicitSurfaces();
    backBuffer_ = backBuffer;
    autoDepth_ = autoDepth;
    // The binding takes its own reference beside the one that backBuffer_ holds from creation, so
    // SetRenderTarget can put another surface in the slot without freeing the back buffer.
    ReplaceBinding(renderTarget_, backBuffer_);
    ReplaceBinding(depthStencil_, autoDepth_);
    framebufferDirty_ = true;
    parameters_ = p;
    *parameters = p;
    const D3DVIEWPORT8 viewport = {0, 0, p.BackBufferWidth, p.BackBufferHeight, 0.0f, 1.0f};
    // A Reset therefore also loses transforms, lights and render states that the program had set.
    // Whether there is an automatic depth buffer matters, because Direct3D's default for
    // D3DRS_ZENABLE depends on it.
    state_.SetDefaults(autoDepth_ != nullptr, viewport);
    // A Reset in the middle of a scene ends that scene, so the program has to call BeginScene
    // again.
    inScene_ = false;
    return D3D_OK;
}

void Device::ReleaseBindings()
{
    // The casts give null the slot's own pointer type; from a plain nullptr the compiler could not
    // work out the template argument of ReplaceBinding.
    for (Texture*& texture : textures_)
        ReplaceBinding(texture, static_cast<Texture*>(nullptr));
    ReplaceBinding(stream_, static_cast<VertexBuffer*>(nullptr));
    ReplaceBinding(indices_, static_cast<IndexBuffer*>(nullptr));
    ReplaceBinding(renderTarget_, static_cast<Surface*>(nullptr));
    ReplaceBinding(depthStencil_, static_cast<Surface*>(nullptr));
    streamStride_ = 0;
    baseVertexIndex_ = 0;
    // framebuffer_ still has the old surfaces attached, so the attachments have to be made anew
    // before the next use.
    framebufferDirty_ = true;
}

// Drops the references that the device holds from creation, apart from those of the bindings. The
// pointers are cleared so that a second call does nothing.
void Device::ReleaseImplicitSurfaces()
{
    if (backBuffer_)
        backBuffer_->ReleaseInternalRef();
    if (autoDepth_)
        autoDepth_->ReleaseInternalRef();
    backBuffer_ = nullptr;
    autoDepth_ = nullptr;
}

HRESULT Device::TestCooperativeLevel()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // The flag comes from a Reset that failed and goes with one that succeeds, so the answer asks
    // the program to reset and not to wait.
    return lost_ ? D3DERR_DEVICENOTRESET : D3D_OK;
}

HRESULT Device::Reset(D3DPRESENT_PARAMETERS* presentationParameters)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!presentationParameters)
        return D3DERR_INVALIDCALL;
    // Everything in the default pool, and every reference to the implicit surfaces, must be
    // released first; otherwise the device stays lost.
    const bool heldBackBuffer = backBuffer_ && backBuffer_->ProgramRefs() > 0;
    // References held by the program are counted apart from the device's internal ones, so the
    // device's own bindings do not stand in the way of a Reset.
    const bool heldDepth = autoDepth_ && autoDepth_->ProgramRefs() > 0;
    if (defaultPoolResources_ > 0 || heldBackBuffer || heldDepth) {
        lost_ = true;
        return D3DERR_INVALIDCALL;
    }
    const HRESULT hr = ApplyPresentParameters(presentationParameters);
    // While the device is lost, well-formed draws and clears answer success without drawing, and
    // Present answers D3DERR_DEVICELOST, until a Reset goes through.
    lost_ = FAILED(hr);
    return hr;
}

// ---------------------------------------------------------------------------------------------
// Device information.

UINT Device::GetAvailableTextureMem()
{
    // OpenGL does not tell; answer a size that does not make callers give up.
    return 512u * 1024u * 1024u;
}

HRESULT Device::GetDirect3D(IDirect3D8** d3d8) { return HandOut<IDirect3D8>(d3d_, d3d8); }

HRESULT Device::GetDeviceCaps(D3DCAPS8* caps)
{
    if (!caps)
        return D3DERR_INVALIDCALL;
    *caps = caps_;
    return D3D_OK;
}

HRESULT Device::GetDisplayMode(D3DDISPLAYMODE* mode)
{
    if (!mode)
        return D3DERR_INVALIDCALL;
    *mode = displayMode_;
    return D3D_OK;
}

HRESULT Device::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters)
{
    if (!parameters)
        return D3DERR_INVALIDCALL;
    parameters->AdapterOrdinal = adapterOrdinal_;
    parameters->DeviceType = type_;
    parameters->hFocusWindow = focusWindow_;
    parameters->BehaviorFlags = behaviorFlags_;
    return D3D_OK;
}

// ---------------------------------------------------------------------------------------------
// Resources.

HRESULT Device::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DTexture8** texture)
{
    if (!texture)
        return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Starts as null and is stored whatever the outcome, so a creation that fails without setting
    // it hands the caller a null pointer. The other Create methods work the same way.
    Texture* created = nullptr;
    const HRESULT hr = Texture::Create(this, width, height, levels, usage, format, pool, &created);
    *texture = created;
    return hr;
}

HRESULT Device::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                   IDirect3DVertexBuffer8** vertexBuffer)
{
    if (!vertexBuffer)
        return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    VertexBuffer* created = nullptr;
    const HRESULT hr = VertexBuffer::Create(this, length, usage, fvf, pool, &created);
    *vertexBuffer = created;
    return hr;
}

HRESULT Device::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DIndexBuffer8** indexBuffer)
{
    if (!indexBuffer)
        return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    IndexBuffer* created = nullptr;
    const HRESULT hr = IndexBuffer::Create(this, length, usage, format, pool, &created);
    *indexBuffer = created;
    return hr;
}

HRESULT Device::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                   BOOL lockable, IDirect3DSurface8** surface)
{
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (!OffersMultisampling(format, multiSample))
        return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Surface* created = nullptr;
    const HRESULT hr = Surface::CreateRenderTarget(this, width, height, format, lockable != FALSE, false, &created,
                                                   static_cast<UINT>(multiSample));
    *surface = created;
    return hr;
}

HRESULT Device::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                          IDirect3DSurface8** surface)
{
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (!OffersMultisampling(format, multiSample))
        return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Surface* created = nullptr;
    const HRESULT hr =
        Surface::CreateDepthStencil(this, width, height, format, false, &created, static_cast<UINT>(multiSample));
    *surface = created;
    return hr;
}

// No multisampling needs no question to the adapter. The adapter is looked up by its ordinal for
// each question, and one that is no longer found counts as not offering the type.
bool Device::OffersMultisampling(D3DFORMAT format, D3DMULTISAMPLE_TYPE type) const
{
    if (type == D3DMULTISAMPLE_NONE)
        return true;
    const Adapter* adapter = d3d_->FindAdapter(adapterOrdinal_);
    return adapter && SUCCEEDED(adapter->CheckDeviceMultiSampleType(type_, format, TRUE, type));
}

HRESULT Device::CreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8** surface)
{
    if (!surface)
        return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Surface* created = nullptr;
    const HRESULT hr = Surface::CreateImage(this, width, height, format, &created);
    *surface = created;
    return hr;
}

HRESULT Device::CopyRects(IDirect3DSurface8* sourceSurface, const RECT* sourceRects, UINT rectCount,
                          IDirect3DSurface8* destinationSurface, const POINT* destPoints)
{
    // The casts turn null pointers and foreign surfaces alike into null, so the test below covers
    // both. Formats must be equal because the rows are copied byte for byte without conversion.
    Surface* source = dynamic_cast<Surface*>(sourceSurface);
    Surface* destination = dynamic_cast<Surface*>(destinationSurface);
    if (!source || !destination || source == destination || source->Format() != destination->Format() ||
        source->IsDepthStencil() || destination->IsDepthStencil())
        return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const RECT whole = {0, 0, static_cast<LONG>(source->Width()), static_cast<LONG>(source->Height())};
    // Without rectangles the passed count is ignored and the whole source is copied once, to the
    // first destination point if there is one, else to the top left corner.
    if (!sourceRects)
        rectCount = 1;
    const UINT bpp = source->Info().bytesPerPixel;
    // Check every rectangle before touching anything.
    for (UINT i = 0; i < rectCount; ++i) {
        const RECT& r = sourceRects ? sourceRects[i] : whole;
        const POINT p = destPoints ? destPoints[i] : POINT{r.left, r.top};
        // The far edges in the destination are added up in 64 bits, since a large p.x plus a width
        // could overflow a LONG. A rectangle 100 wide placed at column 600 of a 640 wide
        // destination reaches 700 and is refused, and nothing has been copied by then.
        if (r.left < 0 || r.top < 0 || r.left >= r.right || r.top >= r.bottom ||
            static_cast<UINT>(r.right) > source->Width() || static_cast<UINT>(r.bottom) > source->Height() || p.x < 0 ||
            p.y < 0 || static_cast<int64_t>(p.x) + (r.right - r.left) > static_cast<int64_t>(destination->Width()) ||
            static_cast<int64_t>(p.y) + (r.bottom - r.top) > static_cast<int64_t>(destination->Height()))
            return D3DERR_INVALIDCALL;
    }
    // Both surfaces are locked whole, so pBits is the pixel at column 0 and row 0, and the offsets
    // below count from that corner.
    D3DLOCKED_RECT from{}, to{};
    if (FAILED(source->LockRect(&from, nullptr, D3DLOCK_READONLY)))
        return D3DERR_INVALIDCALL;
    // The source is already locked here and must be unlocked, or later locks of it could fail.
    if (FAILED(destination->LockRect(&to, nullptr, 0))) {
        source->UnlockRect();
        return D3DERR_INVALIDCALL;
    }
    for (UINT i = 0; i < rectCount; ++i) {
        const RECT& r = sourceRects ? sourceRects[i] : whole;
        const POINT p = destPoints ? destPoints[i] : POINT{r.left, r.top};
        const size_t rowBytes = static_cast<size_t>(r.right - r.left) * bpp;
        for (LONG y = r.top; y < r.bottom; ++y) {
            // Row times pitch plus column times pixel size: with a pitch of 256 and 4 bytes a
            // pixel, row 2 and column 3 start at byte 2 * 256 + 3 * 4 = 524. The pitch is each
            // surface's own, as rows may be padded differently.
            const BYTE* src = static_cast<const BYTE*>(from.pBits) + static_cast<size_t>(y) * from.Pitch + static_cast<size_t>(r.left) * bpp;
            BYTE* dst = static_cast<BYTE*>(to.pBits) + static_cast<size_t>(p.y + (y - r.top)) * to.Pitch + static_cast<size_t>(p.x) * bpp;
            std::memcpy(dst, src, rowBytes);
        }
    }
    destination->UnlockRect();
    source->UnlockRect();
    return D3D_OK;
}

HRESULT Device::UpdateTexture(IDirect3DBaseTexture8* sourceTexture, IDirect3DBaseTexture8* destinationTexture)
{
    // Copies from a system memory texture into one of the default pool with the same format and
    // top level size. The source may have more levels than the destination; those beyond the
    // destination's count are not copied.
    Texture* source = dynamic_cast<Texture*>(sourceTexture);
    Texture* destination = dynamic_cast<Texture*>(destinationTexture);
    if (!source || !destination || source->Pool() != D3DPOOL_SYSTEMMEM || destination->Pool() != D3DPOOL_DEFAULT ||
        source->Format() != destination->Format() || source->GetLevelCount() < destination->GetLevelCount() ||
        source->LevelWidth(0) != destination->LevelWidth(0) || source->LevelHeight(0) != destination->LevelHeight(0))
        return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (UINT level = 0; level < destination->GetLevelCount(); ++level) {
        // Passing no rectangles makes CopyRects take the whole level, so the count of 0 does not
        // matter. It locks mutex_ again, which the recursive mutex allows. If a level fails, the
        // levels before it stay copied.
        const HRESULT hr = CopyRects(source->Level(level), nullptr, 0, destination->Level(level), nullptr);
        if (FAILED(hr))
            return hr;
    }
    return D3D_OK;
}

HRESULT Device::GetBackBuffer(UINT backBuffer, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** backBufferSurface)
{
    if (!backBufferSurface)
        return D3DERR_INVALIDCALL;
    *backBufferSurface = nullptr;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // The device has one back buffer, so just index 0 and the mono type can be answered.
    if (backBuffer != 0 || type != D3DBACKBUFFER_TYPE_MONO || !backBuffer_)
        return D3DERR_INVALIDCALL;
    return HandOut<IDirect3DSurface8>(backBuffer_, backBufferSurface);
}

// ---------------------------------------------------------------------------------------------
// Render targets.

HRESULT Device::SetRenderTarget(IDirect3DSurface8* renderTarget, IDirect3DSurface8* newZStencil)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // The two null arguments mean different things: a null target keeps the current one, while a
    // null depth surface leaves the device without a depth buffer.
    Surface* target = renderTarget ? dynamic_cast<Surface*>(renderTarget) : renderTarget_;
    Surface* depth = newZStencil ? dynamic_cast<Surface*>(newZStencil) : nullptr;
    if (!target || !target->IsRenderTarget() || (newZStencil && (!depth || !depth->IsDepthStencil())))
        return D3DERR_INVALIDCALL;
    // A depth surface may be larger than the target but not smaller, and both need the same number
    // of samples to be attached to one framebuffer.
    if (depth && (depth->Width() < target->Width() || depth->Height() < target->Height() ||
                  depth->Samples() != target->Samples()))
        return D3DERR_INVALIDCALL;
    ReplaceBinding(renderTarget_, target);
    ReplaceBinding(depthStencil_, depth);
    framebufferDirty_ = true;
    // A new target gets a try of its own within the same scene. frameTargetFailed_ is left alone,
    // so EndScene still reports that an earlier target failed.
    targetFailed_ = false;
    // As in Direct3D, a change of target sets the viewport to the whole of it. The scissor goes
    // too, since its rectangle was meant for the old target.
    const D3DVIEWPORT8 viewport = {0, 0, target->Width(), target->Height(), 0.0f, 1.0f};
    state_.SetViewport(viewport);
    state_.SetScissor(nullptr);
    return D3D_OK;
}

HRESULT Device::GetRenderTarget(IDirect3DSurface8** renderTarget)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!renderTarget)
        return D3DERR_INVALIDCALL;
    *renderTarget = nullptr;
    if (!renderTarget_)
        return D3DERR_NOTFOUND;
    return HandOut<IDirect3DSurface8>(renderTarget_, renderTarget);
}

HRESULT Device::GetDepthStencilSurface(IDirect3DSurface8** zStencilSurface)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!zStencilSurface)
        return D3DERR_INVALIDCALL;
    *zStencilSurface = nullptr;
    if (!depthStencil_)
        return D3DERR_NOTFOUND;
    return HandOut<IDirect3DSurface8>(depthStencil_, zStencilSurface);
}

// The framebuffer refers to storage by OpenGL name, so storage made anew has to be attached again
// before the next draw. Surfaces that are not bound do not matter here; SetRenderTarget asks for
// new attachments anyway.
void Device::StorageChanged(Surface* surface)
{
    if (surface && (surface == renderTarget_ || surface == depthStencil_))
        framebufferDirty_ = true;
}

// Leaves framebuffer_ bound and complete for the current targets, or answers a failure. Draws,
// clears and ValidateDevice come here first, with the context current.
HRESULT Device::PrepareFramebuffer()
{
    EnsureGlReady();
    if (!renderTarget_)
        return D3DERR_INVALIDCALL;
    // A target that failed is not tried again for each further draw; BeginScene, EndScene or
    // SetRenderTarget clears the flag.
    if (targetFailed_)
        return D3DERR_DRIVERINTERNALERROR;
    // The targets hold storage at least for the viewport.
    const D3DVIEWPORT8& vp = state_.Viewport();
    // The far edges of the viewport say how much storage is needed: X 100 with Width 200 needs
    // columns up to 300. Cover answers true when the attachment has to be made again.
    const UINT right = vp.X + vp.Width, bottom = vp.Y + vp.Height;
    if (renderTarget_->Cover(right, bottom))
        framebufferDirty_ = true;
    if (depthStencil_ && depthStencil_->Cover(right, bottom))
        framebufferDirty_ = true;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    if (framebufferDirty_) {
        const GlAttachment color = renderTarget_->Attachment();
        if (color.renderbuffer)
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color.name);
        else
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color.name, color.level);
        // Both depth and stencil are detached first. Otherwise a surface with depth alone would
        // leave the stencil of the one before it attached.
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        if (depthStencil_) {
            const GlAttachment depth = depthStencil_->Attachment();
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, depth.stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                                      GL_RENDERBUFFER, depth.name);
        }
        framebufferDirty_ = false;
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            // Whatever left it incomplete (storage OpenGL did not make, for memory or another
            // cause), the frame is no picture, and every later one would fail the same way: the
            // storage is made again by the next scene.
            framebufferDirty_ = true;
            // Two flags for two lifetimes: targetFailed_ stops further tries with this target,
            // while frameTargetFailed_ stays until EndScene reports it, even if the program
            // changes targets in between.
            frameTargetFailed_ = targetFailed_ = true;
            renderTarget_->MakeStorageAgain();
            if (depthStencil_)
                depthStencil_->MakeStorageAgain();
            return D3DERR_DRIVERINTERNALERROR;
        }
    }
    return D3D_OK;
}

// ---------------------------------------------------------------------------------------------
// Scenes and clears.

HRESULT Device::BeginScene()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Scenes do not nest; a second BeginScene is refused and leaves the running one as it is.
    if (inScene_)
        return D3DERR_INVALIDCALL;
    inScene_ = true;
    // A target that failed before is tried again: what fails counts for this frame.
    frameTargetFailed_ = targetFailed_ = false;
    // From now on a GlScope that closes on this thread leaves the context current, which spares
    // making it current again for each draw.
    drawThread_ = std::this_thread::get_id();
    return D3D_OK;
}

HRESULT Device::EndScene()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!inScene_)
        return D3DERR_INVALIDCALL;
    inScene_ = false;
    // A frame that memory ran short for (a call that answered so, or OpenGL's own memory, asked
    // here once a frame) is no picture to keep: the caller draws it again. What ran short between
    // this scene and the last counts for this one.
    if (context_->IsCurrent()) {
        AskGlForMemoryErrors();
    } else if (unasked_ && context_->MakeCurrent()) {
        // Storage made or filled by work outside this thread's scenes (a load's uploads) waits for
        // OpenGL's answer too. The context goes back at once: a scene that drew nothing here keeps
        // it from no thread.
        AskGlForMemoryErrors();
        context_->Release();
    }
    targetFailed_ = false;
    // Both frame flags are read and cleared whichever answer is given, so the next scene starts
    // without them.
    const bool targetFailed = std::exchange(frameTargetFailed_, false);
    // A shortage of memory outranks a failed target, as it may well be the cause.
    if (std::exchange(frameShortOfMemory_, false))
        return E_OUTOFMEMORY;
    return targetFailed ? D3DERR_DRIVERINTERNALERROR : D3D_OK;
}

// Arguments are checked first, so a wrong call gets the same answer on a lost device; a
// well-formed one then does nothing there. The stencil test may use depthStencil_ because the test
// before it has made sure there is one.
HRESULT Device::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil)
{
    GlScope scope(*this);
    if (flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL))
        return D3DERR_INVALIDCALL;
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !depthStencil_)
        return D3DERR_INVALIDCALL;
    if ((flags & D3DCLEAR_STENCIL) && depthStencil_->Format() != D3DFMT_D24S8)
        return D3DERR_INVALIDCALL;
    if (count > 0 && !rects)
        return D3DERR_INVALIDCALL;
    if (!scope.Ok())
        return D3DERR_INVALIDCALL;
    if (lost_ || flags == 0)
        return D3D_OK;
    drawThread_ = std::this_thread::get_id();
    return BehindDriverBoundary("clearing", [&] { return ClearFramebuffer(count, rects, flags, color, z, stencil); });
}

// Direct3D clears regardless of the write masks, whereas glClear obeys them, so each mask is
// opened before its buffer is cleared.
HRESULT Device::ClearFramebuffer(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil)
{
    if (const HRESULT framed = PrepareFramebuffer(); FAILED(framed))
        return framed;

    GLbitfield mask = 0;
    if (flags & D3DCLEAR_TARGET) {
        mask |= GL_COLOR_BUFFER_BIT;
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        // The colour is packed as alpha, red, green, blue from the top byte down: 0x80FF0000
        // becomes red 1.0, green and blue 0.0 and alpha 128 / 255, about 0.5.
        glClearColor(static_cast<float>((color >> 16) & 0xff) / 255.0f, static_cast<float>((color >> 8) & 0xff) / 255.0f,
                     static_cast<float>(color & 0xff) / 255.0f, static_cast<float>(color >> 24) / 255.0f);
    }
    if (flags & D3DCLEAR_ZBUFFER) {
        mask |= GL_DEPTH_BUFFER_BIT;
        glDepthMask(GL_TRUE);
        glClearDepth(std::clamp(z, 0.0f, 1.0f));
    }
    if (flags & D3DCLEAR_STENCIL) {
        mask |= GL_STENCIL_BUFFER_BIT;
        glStencilMask(0xff);
        glClearStencil(static_cast<GLint>(stencil & 0xff));
    }
    // Clears cover the viewport, or the given rectangles inside it, within the scissor. One that covers the whole
    // framebuffer needs no scissor, which lets the implementation clear at its fastest.
    const D3DVIEWPORT8& vp = state_.Viewport();
    LONG vx0 = static_cast<LONG>(vp.X), vy0 = static_cast<LONG>(vp.Y);
    LONG vx1 = vx0 + static_cast<LONG>(vp.Width), vy1 = vy0 + static_cast<LONG>(vp.Height);
    if (const RECT* scissor = state_.Scissor()) {
        vx0 = std::max(vx0, scissor->left);
        vy0 = std::max(vy0, scissor->top);
        vx1 = std::min(vx1, scissor->right);
        vy1 = std::min(vy1, scissor->bottom);
    }
    // Measured by the storage and not by the surfaces' stated sizes, as the storage is what OpenGL
    // would clear. With a depth buffer the smaller side counts, since that is as far as both
    // attachments reach.
    LONG frameWidth = static_cast<LONG>(renderTarget_->StorageWidth());
    LONG frameHeight = static_cast<LONG>(renderTarget_->StorageHeight());
    if (depthStencil_) {
        frameWidth = std::min(frameWidth, static_cast<LONG>(depthStencil_->StorageWidth()));
        frameHeight = std::min(frameHeight, static_cast<LONG>(depthStencil_->StorageHeight()));
    }
    // Without rectangles one pass clears the viewport itself.
    const DWORD n = count > 0 ? count : 1;
    for (DWORD i = 0; i < n; ++i) {
        // Each rectangle is cut down to the viewport and scissor worked out above. Viewport
        // columns 0 to 640, a scissor from 100 to 300 and a rectangle from 200 to 400 leave 200 to
        // 300.
        LONG x0 = vx0, y0 = vy0, x1 = vx1, y1 = vy1;
        if (count > 0) {
            x0 = std::max(x0, rects[i].x1);
            y0 = std::max(y0, rects[i].y1);
            x1 = std::min(x1, rects[i].x2);
            y1 = std::min(y1, rects[i].y2);
        }
        // Nothing is left to clear. glScissor would also refuse a negative width or height with an
        // error.
        if (x0 >= x1 || y0 >= y1)
            continue;
        const bool whole = x0 == 0 && y0 == 0 && x1 >= frameWidth && y1 >= frameHeight;
        if (whole) {
            glDisable(GL_SCISSOR_TEST);
        } else {
            glEnable(GL_SCISSOR_TEST);
            // Rows are passed on without flipping, so row 0 of the Direct3D picture is row 0 of
            // the OpenGL framebuffer.
            glScissor(x0, y0, x1 - x0, y1 - y0);
        }
        glClear(mask);
    }
    glDisable(GL_SCISSOR_TEST);
    // The masks and the scissor test were changed without pipeline_ knowing, so it must set its
    // state afresh for the next draw.
    pipeline_.InvalidateRenderState();
    return D3D_OK;
}

// ---------------------------------------------------------------------------------------------
// Fixed-function state.

HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!matrix || !state_.SetTransform(state, *matrix))
        return D3DERR_INVALIDCALL;
    return D3D_OK;
}

HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const D3DMATRIX* current = state_.Transform(state);
    if (!matrix || !current)
        return D3DERR_INVALIDCALL;
    *matrix = *current;
    return D3D_OK;
}

HRESULT Device::MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const D3DMATRIX* current = state_.Transform(state);
    if (!matrix || !current)
        return D3DERR_INVALIDCALL;
    // The given matrix stands on the left, so with Direct3D's row vectors it acts before the one
    // already set. The result needs no test, as Transform has already accepted this state.
    state_.SetTransform(state, Multiply(*matrix, *current));
    return D3D_OK;
}

HRESULT Device::SetViewport(const D3DVIEWPORT8* viewport)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!viewport || !renderTarget_)
        return D3DERR_INVALIDCALL;
    // Added up in 64 bits, because X 1 with Width 0xffffffff would wrap to 0 in 32 and pass the
    // test below.
    const uint64_t right = static_cast<uint64_t>(viewport->X) + viewport->Width;
    const uint64_t bottom = static_cast<uint64_t>(viewport->Y) + viewport->Height;
    // The depth range is tested in negated form so that a NaN, for which each comparison is false,
    // is refused as well. Equal MinZ and MaxZ are allowed.
    if (right > renderTarget_->Width() || bottom > renderTarget_->Height() || !(viewport->MinZ >= 0.0f) ||
        !(viewport->MaxZ <= 1.0f) || viewport->MinZ > viewport->MaxZ)
        return D3DERR_INVALIDCALL;
    state_.SetViewport(*viewport);
    return D3D_OK;
}

// Null takes the scissor away. An empty rectangle is allowed and lets a clear touch nothing. The
// target's size is not tested here, since ClearFramebuffer cuts the rectangle to the viewport
// itself.
HRESULT Device::SetScissorRect(const RECT* rect)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (rect && (rect->left < 0 || rect->top < 0 || rect->right < rect->left || rect->bottom < rect->top))
        return D3DERR_INVALIDCALL;
    state_.SetScissor(rect);
    return D3D_OK;
}

HRESULT Device::GetViewport(D3DVIEWPORT8* viewport)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!viewport)
        return D3DERR_INVALIDCALL;
    *viewport = state_.Viewport();
    return D3D_OK;
}

HRESULT Device::SetMaterial(const D3DMATERIAL8* material)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!material)
        return D3DERR_INVALIDCALL;
    state_.SetMaterial(*material);
    return D3D_OK;
}

HRESULT Device::GetMaterial(D3DMATERIAL8* material)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!material)
        return D3DERR_INVALIDCALL;
    *material = state_.Material();
    return D3D_OK;
}

HRESULT Device::SetLight(DWORD index, const D3DLIGHT8* light)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // The index is limited because a light that is set takes up memory, and because indices need
    // not be consecutive.
    if (!light || light->Type < D3DLIGHT_POINT || light->Type > D3DLIGHT_DIRECTIONAL || index > 0xffff)
        return D3DERR_INVALIDCALL;
    try {
        state_.SetLight(index, *light);
    } catch (const std::bad_alloc&) {
        NoteShortOfMemory();
        return E_OUTOFMEMORY;
    }
    return D3D_OK;
}

HRESULT Device::GetLight(DWORD index, D3DLIGHT8* light)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // There is no slot for a light that was never set or enabled, and asking for it is an error.
    const LightSlot* slot = state_.Light(index);
    if (!light || !slot)
        return D3DERR_INVALIDCALL;
    *light = slot->light;
    return D3D_OK;
}

HRESULT Device::LightEnable(DWORD index, BOOL enable)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (index > 0xffff)
        return D3DERR_INVALIDCALL;
    try {
        if (!state_.EnableLight(index, enable != FALSE))
            return D3DERR_INVALIDCALL;
    } catch (const std::bad_alloc&) {
        // The default light's slot: nothing changed.
        NoteShortOfMemory();
        return E_OUTOFMEMORY;
    }
    return D3D_OK;
}

HRESULT Device::GetLightEnable(DWORD index, BOOL* enable)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const LightSlot* slot = state_.Light(index);
    if (!enable || !slot)
        return D3DERR_INVALIDCALL;
    *enable = slot->enabled ? TRUE : FALSE;
    return D3D_OK;
}

HRESULT Device::SetClipPlane(DWORD index, const float* plane)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!plane || index >= caps_.MaxUserClipPlanes)
        return D3DERR_INVALIDCALL;
    state_.SetClipPlane(index, plane);
    return D3D_OK;
}

HRESULT Device::GetClipPlane(DWORD index, float* plane)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!plane || index >= caps_.MaxUserClipPlanes)
        return D3DERR_INVALIDCALL;
    // A plane is four floats, the coefficients of its equation, and the caller's array must have
    // room for them.
    std::memcpy(plane, state_.ClipPlane(index), 4 * sizeof(float));
    return D3D_OK;
}

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (state >= kRenderStateCount || !state_.SetRenderState(state, value))
        return D3DERR_INVALIDCALL;
    return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // RenderState has no way to answer a failure, so the state has to be tested before it is
    // looked up.
    if (!value || state >= kRenderStateCount)
        return D3DERR_INVALIDCALL;
    *value = state_.RenderState(state);
    return D3D_OK;
}

HRESULT Device::GetTexture(DWORD stage, IDirect3DBaseTexture8** texture)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!texture || stage >= kMaxStages)
        return D3DERR_INVALIDCALL;
    return HandOut<IDirect3DBaseTexture8>(textures_[stage], texture);
}

HRESULT Device::SetTexture(DWORD stage, IDirect3DBaseTexture8* texture)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // The cast gives null for a foreign texture too, so the test below looks at both pointers to
    // tell that error from a null that empties the stage. System memory textures are refused, as
    // they only serve as a source for copies.
    Texture* t = texture ? dynamic_cast<Texture*>(texture) : nullptr;
    if (stage >= kMaxStages || (texture && !t) || (t && t->Pool() == D3DPOOL_SYSTEMMEM))
        return D3DERR_INVALIDCALL;
    ReplaceBinding(textures_[stage], t);
    return D3D_OK;
}

HRESULT Device::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!value || stage >= kMaxStages || type >= kStageStateCount)
        return D3DERR_INVALIDCALL;
    *value = state_.StageState(stage, type);
    return D3D_OK;
}

HRESULT Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!state_.SetStageState(stage, type, value))
        return D3DERR_INVALIDCALL;
    return D3D_OK;
}

// Checks the stages in order, then builds the program for the current state as a draw would,
// without drawing. numPasses stays 0 unless all of it succeeds, and is then 1.
HRESULT Device::ValidateDevice(DWORD* numPasses)
{
    GlScope scope(*this);
    if (!numPasses)
        return D3DERR_INVALIDCALL;
    *numPasses = 0;
    // The first stage with a disabled colour operation ends the chain, so whatever is set in the
    // stages after it is not looked at.
    for (DWORD s = 0; s < kMaxStages; ++s) {
        const DWORD colorOp = state_.StageState(s, D3DTSS_COLOROP);
        if (colorOp == D3DTOP_DISABLE)
            break;
        const DWORD alphaOp = state_.StageState(s, D3DTSS_ALPHAOP);
        // The operations form a range from disable to lerp; premodulate lies inside it and has to
        // be refused by name.
        if (colorOp < D3DTOP_DISABLE || colorOp > D3DTOP_LERP || colorOp == D3DTOP_PREMODULATE)
            return D3DERR_UNSUPPORTEDCOLOROPERATION;
        if (alphaOp < D3DTOP_DISABLE || alphaOp > D3DTOP_LERP || alphaOp == D3DTOP_PREMODULATE)
            return D3DERR_UNSUPPORTEDALPHAOPERATION;
        // The mask strips modifiers such as complement and alpha replicate, so only the source
        // itself is compared with the last one known, D3DTA_TEMP.
        for (D3DTEXTURESTAGESTATETYPE arg : {D3DTSS_COLORARG0, D3DTSS_COLORARG1, D3DTSS_COLORARG2})
            if ((state_.StageState(s, arg) & D3DTA_SELECTMASK) > D3DTA_TEMP)
                return D3DERR_UNSUPPORTEDCOLORARG;
        for (D3DTEXTURESTAGESTATETYPE arg : {D3DTSS_ALPHAARG0, D3DTSS_ALPHAARG1, D3DTSS_ALPHAARG2})
            if ((state_.StageState(s, arg) & D3DTA_SELECTMASK) > D3DTA_TEMP)
                return D3DERR_UNSUPPORTEDALPHAARG;
        // A bump stage perturbs the coordinates of the stage after it.
        if ((colorOp == D3DTOP_BUMPENVMAP || colorOp == D3DTOP_BUMPENVMAPLUMINANCE) &&
            (s + 1 >= kMaxStages || state_.StageState(s + 1, D3DTSS_COLOROP) == D3DTOP_DISABLE))
            return D3DERR_TOOMANYOPERATIONS;
    }
    if (!scope.Ok() || lost_)
        return D3DERR_INVALIDCALL;
    // A program may ask before it has set a vertex format; position, normal and one set of texture
    // coordinates then stand in, so that the stages can still be judged.
    VertexLayout layout = DescribeFvf(state_.Fvf());
    if (!layout.valid)
        layout = DescribeFvf(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
    // The state's program is built as a draw builds it; memory that runs short for it (or for a
    // texture's upload) is answered as a draw answers it, and the next call builds it again.
    if (const HRESULT framed = PrepareFramebuffer(); FAILED(framed))
        return framed;
    StageBinding bindings[kMaxStages];
    HRESULT prepared = PrepareTextures(bindings);
    if (SUCCEEDED(prepared))
        prepared = pipeline_.Prepare(state_, layout, bindings);
    if (prepared == E_OUTOFMEMORY) {
        // The state's program is left unmade: a frame drawn with it is no sure picture.
        NoteShortOfMemory();
        return E_OUTOFMEMORY;
    }
    if (FAILED(prepared))
        return D3DERR_DRIVERINTERNALERROR;
    *numPasses = 1;
    return D3D_OK;
}

HRESULT Device::SetPaletteEntries(UINT paletteNumber, const PALETTEENTRY* entries)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!entries || paletteNumber >= kMaxPalettes)
        return D3DERR_INVALIDCALL;
    // The array grows to the highest number set: number 5 as the first makes six palettes.
    // Resizing happens before anything is written, so a shortage of memory leaves the existing
    // palettes as they were.
    if (paletteNumber >= palettes_.size()) {
        try {
            palettes_.resize(paletteNumber + 1);
        } catch (const std::bad_alloc&) {
            NoteShortOfMemory();
            return E_OUTOFMEMORY;
        }
    }
    std::copy(entries, entries + 256, palettes_[paletteNumber].begin());
    // The stamp tells textures that the current palette has changed since they were prepared.
    // Other palettes need no new stamp until SetCurrentTexturePalette selects them.
    if (paletteNumber == currentPalette_)
        ++paletteStamp_;
    return D3D_OK;
}

HRESULT Device::GetPaletteEntries(UINT paletteNumber, PALETTEENTRY* entries)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!entries || paletteNumber >= palettes_.size())
        return D3DERR_INVALIDCALL;
    std::copy(palettes_[paletteNumber].begin(), palettes_[paletteNumber].end(), entries);
    return D3D_OK;
}

HRESULT Device::SetCurrentTexturePalette(UINT paletteNumber)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Numbers beyond the highest palette set so far have no entries and cannot be selected.
    if (paletteNumber >= palettes_.size())
        return D3DERR_INVALIDCALL;
    // Selecting the same palette again keeps the stamp, so textures are not given a reason to be
    // prepared anew.
    if (paletteNumber != currentPalette_) {
        currentPalette_ = paletteNumber;
        ++paletteStamp_;
    }
    return D3D_OK;
}

HRESULT Device::GetCurrentTexturePalette(UINT* paletteNumber)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!paletteNumber)
        return D3DERR_INVALIDCALL;
    *paletteNumber = currentPalette_;
    return D3D_OK;
}

const PALETTEENTRY* Device::CurrentPalette(uint64_t* stamp) const
{
    // Stands in until the current palette has been set, so that callers need not test for null. It
    // is static because a pointer into it is returned.
    static const std::array<PALETTEENTRY, 256> black{};
    *stamp = paletteStamp_;
    // The pointer goes into palettes_ and holds until that array grows, so it is to be used at
    // once, under the lock, and not kept.
    return currentPalette_ < palettes_.size() ? palettes_[currentPalette_].data() : black.data();
}

// ---------------------------------------------------------------------------------------------
// Vertex input and drawing.

HRESULT Device::SetVertexShader(DWORD handle)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Only flexible vertex formats; shader handles are not offered.
    if ((handle & D3DFVF_RESERVED0) || !DescribeFvf(handle).valid)
        return D3DERR_INVALIDCALL;
    state_.SetFvf(handle);
    return D3D_OK;
}

HRESULT Device::GetVertexShader(DWORD* handle)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!handle)
        return D3DERR_INVALIDCALL;
    *handle = state_.Fvf();
    return D3D_OK;
}

HRESULT Device::SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer8* streamData, UINT stride)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    VertexBuffer* buffer = streamData ? dynamic_cast<VertexBuffer*>(streamData) : nullptr;
    if (streamNumber != 0 || (streamData && !buffer) || stride > caps_.MaxStreamStride + 1)
        return D3DERR_INVALIDCALL;
    ReplaceBinding(stream_, buffer);
    // The stride is not compared with the vertex format here, since the program may set the two in
    // either order; the draws compare them.
    streamStride_ = stride;
    return D3D_OK;
}

HRESULT Device::GetStreamSource(UINT streamNumber, IDirect3DVertexBuffer8** streamData, UINT* stride)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (streamNumber != 0 || !streamData || !stride)
        return D3DERR_INVALIDCALL;
    *stride = streamStride_;
    return HandOut<IDirect3DVertexBuffer8>(stream_, streamData);
}

HRESULT Device::SetIndices(IDirect3DIndexBuffer8* indexData, UINT baseVertexIndex)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    IndexBuffer* buffer = indexData ? dynamic_cast<IndexBuffer*>(indexData) : nullptr;
    if (indexData && !buffer)
        return D3DERR_INVALIDCALL;
    ReplaceBinding(indices_, buffer);
    // Kept with the index buffer and added to each index by DrawIndexedPrimitive. It is unsigned
    // here, so it can move only towards higher vertices.
    baseVertexIndex_ = baseVertexIndex;
    return D3D_OK;
}

HRESULT Device::GetIndices(IDirect3DIndexBuffer8** indexData, UINT* baseVertexIndex)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!indexData || !baseVertexIndex)
        return D3DERR_INVALIDCALL;
    *baseVertexIndex = baseVertexIndex_;
    return HandOut<IDirect3DIndexBuffer8>(indices_, indexData);
}

// Makes all its checks before it prepares the buffer, so a refused draw causes no OpenGL work of
// its own. The range is checked even on a lost device, where a well-formed draw then answers
// success.
HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE primitiveType, UINT startVertex, UINT primitiveCount)
{
    GlScope scope(*this);
    if (!scope.Ok() || !ValidPrimitive(primitiveType))
        return D3DERR_INVALIDCALL;
    DrawSource source;
    source.layout = DescribeFvf(state_.Fvf());
    if (!stream_ || !source.layout.valid || streamStride_ < source.layout.stride)
        return D3DERR_INVALIDCALL;
    const uint64_t vertices = VertexCount(primitiveType, primitiveCount);
    // Worked out in 64 bits, so that large arguments do not wrap. Two triangles of a list from
    // vertex 4 need (4 + 6) * 32 = 320 bytes of the stream at a stride of 32.
    if ((startVertex + vertices) * streamStride_ > stream_->Storage().Length())
        return D3DERR_INVALIDCALL;
    if (primitiveCount == 0 || lost_)
        return D3D_OK;
    source.vertexBuffer = stream_->Storage().Prepare(*this);
    source.stride = streamStride_;
    source.first = startVertex;
    return Draw(primitiveType, primitiveCount, source);
}

// The range of vertices that the program names is not relied on; the largest index in the buffer
// is looked up instead. The first index and the index count are checked before that, so MaxIndex
// looks only at indices that exist.
HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE primitiveType, UINT /*minIndex*/, UINT /*numVertices*/,
                                     UINT startIndex, UINT primitiveCount)
{
    GlScope scope(*this);
    if (!scope.Ok() || !ValidPrimitive(primitiveType))
        return D3DERR_INVALIDCALL;
    DrawSource source;
    source.layout = DescribeFvf(state_.Fvf());
    if (!stream_ || !indices_ || !source.layout.valid || streamStride_ < source.layout.stride)
        return D3DERR_INVALIDCALL;
    const uint64_t count = VertexCount(primitiveType, primitiveCount);
    if (startIndex + count > indices_->IndexCount())
        return D3DERR_INVALIDCALL;
    if (primitiveCount == 0 || lost_)
        return D3D_OK;
    // Every index must name a vertex of the stream.
    const uint64_t vertexCount = stream_->Storage().Length() / streamStride_;
    const uint64_t maxIndex = indices_->MaxIndex(startIndex, static_cast<UINT>(count));
    // With a base of 100 and 23 as the largest index, the last vertex read is 123, so the stream
    // must hold at least 124. OpenGL itself does not promise any such check.
    if (baseVertexIndex_ + maxIndex >= vertexCount)
        return D3DERR_INVALIDCALL;
    source.vertexBuffer = stream_->Storage().Prepare(*this);
    source.stride = streamStride_;
    source.indexed = true;
    source.indexBuffer = indices_->Storage().Prepare(*this);
    source.indexOffset = static_cast<uintptr_t>(startIndex) * indices_->IndexSize();
    source.indexType = indices_->IndexSize() == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    source.baseVertex = static_cast<GLint>(baseVertexIndex_);
    return Draw(primitiveType, primitiveCount, source);
}

HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE primitiveType, UINT primitiveCount, const void* vertexStreamZeroData,
                                UINT vertexStreamZeroStride)
{
    GlScope scope(*this);
    if (!scope.Ok() || !ValidPrimitive(primitiveType) || !vertexStreamZeroData)
        return D3DERR_INVALIDCALL;
    DrawSource source;
    source.layout = DescribeFvf(state_.Fvf());
    if (!source.layout.valid || vertexStreamZeroStride < source.layout.stride)
        return D3DERR_INVALIDCALL;
    // The stream is unbound afterwards, as Direct3D does.
    ReplaceBinding(stream_, static_cast<VertexBuffer*>(nullptr));
    // The stream and its stride go even if there turns out to be nothing to draw, so the state
    // afterwards does not depend on the primitive count.
    streamStride_ = 0;
    if (primitiveCount == 0 || lost_)
        return D3D_OK;
    EnsureGlReady();
    const size_t bytes = static_cast<size_t>(VertexCount(primitiveType, primitiveCount)) * vertexStreamZeroStride;
    // The copy target takes no part in drawing, so filling the buffer through it leaves the
    // bindings that pipeline_ uses untouched.
    glBindBuffer(GL_COPY_WRITE_BUFFER, streamingBuffer_);
    // glBufferData copies the vertices before it returns, so the caller's memory is not needed
    // afterwards. New storage for each call also lets earlier draws finish with the old contents.
    glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(bytes), vertexStreamZeroData, GL_STREAM_DRAW);
    source.vertexBuffer = streamingBuffer_;
    source.stride = vertexStreamZeroStride;
    return Draw(primitiveType, primitiveCount, source);
}

HRESULT Device::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE primitiveType, UINT minVertexIndex, UINT numVertexIndices,
                                       UINT primitiveCount, const void* indexData, D3DFORMAT indexDataFormat,
                                       const void* vertexStreamZeroData, UINT vertexStreamZeroStride)
{
    GlScope scope(*this);
    if (!scope.Ok() || !ValidPrimitive(primitiveType) || !indexData || !vertexStreamZeroData ||
        (indexDataFormat != D3DFMT_INDEX16 && indexDataFormat != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    DrawSource source;
    source.layout = DescribeFvf(state_.Fvf());
    if (!source.layout.valid || vertexStreamZeroStride < source.layout.stride)
        return D3DERR_INVALIDCALL;
    // Here both the stream and the index buffer are unbound, as the call takes the place of both.
    ReplaceBinding(stream_, static_cast<VertexBuffer*>(nullptr));
    ReplaceBinding(indices_, static_cast<IndexBuffer*>(nullptr));
    streamStride_ = 0;
    if (primitiveCount == 0 || lost_)
        return D3D_OK;
    const UINT count = VertexCount(primitiveType, primitiveCount);
    const UINT indexSize = indexDataFormat == D3DFMT_INDEX32 ? 4 : 2;
    // The vertices handed in are those up to minVertexIndex + numVertexIndices; no index may pass them.
    const uint64_t vertexCount = static_cast<uint64_t>(minVertexIndex) + numVertexIndices;
    const BYTE* indexBytes = static_cast<const BYTE*>(indexData);
    for (UINT i = 0; i < count; ++i) {
        uint32_t index = 0;
        // Copied instead of read through a pointer, as the caller's data may not be aligned.
        // Starting from 0, a 16-bit index fills the low half on a little-endian machine and the
        // upper half stays 0.
        std::memcpy(&index, indexBytes + static_cast<size_t>(i) * indexSize, indexSize);
        if (index >= vertexCount)
            return D3DERR_INVALIDCALL;
    }
    EnsureGlReady();
    glBindBuffer(GL_COPY_WRITE_BUFFER, streamingBuffer_);
    // Uploaded from vertex 0 on, so the indices fit without a base vertex: a minVertexIndex of 10
    // with 20 vertices at a stride of 32 copies 30 * 32 = 960 bytes. The caller's pointer must
    // therefore stand for vertex 0.
    glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(vertexCount * vertexStreamZeroStride),
                 vertexStreamZeroData, GL_STREAM_DRAW);
    glBindBuffer(GL_COPY_WRITE_BUFFER, streamingIndexBuffer_);
    glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(static_cast<size_t>(count) * indexSize), indexData,
                 GL_STREAM_DRAW);
    source.vertexBuffer = streamingBuffer_;
    source.stride = vertexStreamZeroStride;
    source.indexed = true;
    source.indexBuffer = streamingIndexBuffer_;
    source.indexType = indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    return Draw(primitiveType, primitiveCount, source);
}

// Fills in the stages that have a texture and leaves the rest as the caller initialised them. The
// palette goes along with its stamp, by which a texture can tell whether it was prepared with the
// same entries. The first failure ends the walk, and the bindings are then incomplete.
HRESULT Device::PrepareTextures(StageBinding bindings[kMaxStages])
{
    uint64_t stamp = 0;
    const PALETTEENTRY* palette = CurrentPalette(&stamp);
    for (DWORD s = 0; s < kMaxStages; ++s) {
        if (!textures_[s])
            continue;
        GLuint name = 0;
        const HRESULT hr = textures_[s]->PrepareForSampling(palette, stamp, &name);
        if (FAILED(hr))
            return hr;
        bindings[s] = {name, textures_[s]->Kind()};
    }
    return D3D_OK;
}

// The common end of the four draws, which have checked their ranges and hold a GlScope by now. The
// framebuffer comes first, then textures and program, then vertices and indices; a failure in the
// first three returns before anything is drawn.
HRESULT Device::Draw(D3DPRIMITIVETYPE type, UINT primitiveCount, const DrawSource& source)
{
    drawThread_ = std::this_thread::get_id();
    // Memory of the layer's that runs short on the way (a texture's conversion, a program) is
    // answered where it is made, before OpenGL is asked to use it: the draw answers E_OUTOFMEMORY,
    // the frame is marked, and the next draw makes it again.
    const HRESULT hr = BehindDriverBoundary("drawing", [&] {
        if (const HRESULT framed = PrepareFramebuffer(); FAILED(framed))
            return framed;
        StageBinding bindings[kMaxStages];
        HRESULT prepared = PrepareTextures(bindings);
        if (SUCCEEDED(prepared))
            prepared = pipeline_.Prepare(state_, source.layout, bindings);
        if (FAILED(prepared))
            return prepared;
        pipeline_.BindVertices(source.layout, source.vertexBuffer, source.vertexBase, source.stride);
        const GLsizei count = static_cast<GLsizei>(VertexCount(type, primitiveCount));
        if (source.indexed) {
            pipeline_.BindIndices(source.indexBuffer);
            glDrawElementsBaseVertex(PrimitiveMode(type), count, source.indexType,
                                     reinterpret_cast<const void*>(source.indexOffset), source.baseVertex);
        } else {
            glDrawArrays(PrimitiveMode(type), static_cast<GLint>(source.first), count);
        }
        ++drawCalls_;
        return D3D_OK;
    });
    // Marks the frame as well as answering the call, so EndScene reports the shortage even to a
    // program that ignores the results of its draws.
    if (hr == E_OUTOFMEMORY)
        frameShortOfMemory_ = true;
    return hr;
}

// ---------------------------------------------------------------------------------------------
// Presentation.

HRESULT Device::Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                        const RGNDATA* /*dirtyRegion*/)
{
    GlScope scope(*this);
    // Tested before the context, so a lost device gives the answer that leads the program to a
    // Reset even if the context could not be made current.
    if (lost_)
        return D3DERR_DEVICELOST;
    if (!scope.Ok() || !backBuffer_)
        return D3DERR_INVALIDCALL;
    drawThread_ = std::this_thread::get_id();
    RECT source = {0, 0, static_cast<LONG>(backBuffer_->Width()), static_cast<LONG>(backBuffer_->Height())};
    // The given rectangle is cut to the back buffer: columns -10 to 2000 of an 800 wide buffer
    // become 0 to 800. One that lies wholly outside leaves nothing and is refused.
    if (sourceRect) {
        source.left = std::max(source.left, sourceRect->left);
        source.top = std::max(source.top, sourceRect->top);
        source.right = std::min(source.right, sourceRect->right);
        source.bottom = std::min(source.bottom, sourceRect->bottom);
        if (source.left >= source.right || source.top >= source.bottom)
            return D3DERR_INVALIDCALL;
    }
    // The window named in this call wins, then the device window from the presentation parameters,
    // then the focus window from creation.
    const HWND window = destWindowOverride      ? destWindowOverride
                        : parameters_.hDeviceWindow ? parameters_.hDeviceWindow
                                                    : focusWindow_;
    // A program may present before it has drawn or cleared anything, so the OpenGL objects may not
    // exist yet.
    EnsureGlReady();
    // The back buffer's storage may not reach as far as the part to be shown. If it is made anew
    // here, the framebuffer has to attach it again, provided it is still the render target.
    if (backBuffer_->Cover(static_cast<UINT>(source.right), static_cast<UINT>(source.bottom)))
        StorageChanged(backBuffer_);
    const HRESULT hr = presenter_.Present(backBuffer_->ResolvedTexture(), backBuffer_->Format(), source, window, destRect);
    // A back buffer whose picture could not be read (storage OpenGL did not make as it grew here)
    // is made again by the next frame, which the caller draws again.
    if (hr == D3DERR_DRIVERINTERNALERROR)
        backBuffer_->MakeStorageAgain();
    // Presenting does its own OpenGL work in the same context, so pipeline_ must not rely on state
    // it set earlier, and the device's framebuffer is bound again below.
    pipeline_.InvalidateRenderState();
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    return hr;
}

}  // namespace korvelin::d3d
