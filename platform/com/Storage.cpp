/*
 * Provides structured storage held in memory: a tree of named streams and nested storages. The
 * contents sit in a Node, and a MemoryStorage is one opening of a Node with its own access mode,
 * so several openings see the same elements. StgCreateStorageEx makes an unnamed root. From there
 * the Create methods check name and mode, build the new object and add it with insert, while the
 * Open methods look an element up under the node's lock.
 */
#include "com/Storage.h"

#include "com/ComObject.h"

#include <cwctype>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr size_t kMaxNameLength = 31;

// A name of 31 characters passes; at a 32nd character n is 31 and the name is refused.
bool validName(const OLECHAR* name)
{
    if (!name || !*name) return false;
    size_t n = 0;
    for (const OLECHAR* p = name; *p; ++p, ++n)
        if (n >= kMaxNameLength || *p == L'\\' || *p == L'/' || *p == L':' || *p == L'!') return false;
    return true;
}

// Ignores case, so "Data" and "DATA" name one element. The last test rejects a name that is only
// the start of the other, such as "Dat".
bool sameName(const std::wstring& a, const OLECHAR* b)
{
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::towupper(static_cast<wint_t>(a[i])) != std::towupper(static_cast<wint_t>(b[i]))) return false;
    return i == a.size() && !b[i];
}

// STGM_READ is 0 and has no bit to test, so a mode with neither write bit counts as read-only.
bool canWrite(DWORD mode) { return (mode & (STGM_WRITE | STGM_READWRITE)) != 0; }

// Access bits of a mode must be one of read, write or read-write.
bool validAccess(DWORD mode) { return (mode & 3) != 3; }

// The contents of one storage; several IStorage objects (each opening of it) may share it.
struct Node;

// No destructor releases the stream: copying or moving an Element copies the raw pointer without
// AddRef, so an automatic release would drop one reference more than once. Code that discards a
// stored element must call release.
struct Element {
    std::wstring name;
    IStream* stream = nullptr;  // the element's own reference; callers get clones
    std::shared_ptr<Node> storage;
    void release()
    {
        if (stream) stream->Release();
        stream = nullptr;
        storage.reset();
    }
};

struct Node {
    std::mutex lock;
    std::vector<Element> elements;
    ~Node()
    {
        for (Element& e : elements) e.release();
    }
    // The caller holds lock. The result points into the vector, so a push_back may invalidate it.
    Element* find(const OLECHAR* name)
    {
        for (Element& e : elements)
            if (sameName(e.name, name)) return &e;
        return nullptr;
    }
};

class MemoryStorage final : public korvelin::com::ComObject<IStorage, IID_IStorage> {
public:
    MemoryStorage(std::shared_ptr<Node> node, DWORD mode) : node_(std::move(node)), mode_(mode) {}

    HRESULT STDMETHODCALLTYPE CreateStream(const OLECHAR* name, DWORD mode, DWORD, DWORD, IStream** out) override
    {
        if (!out) return STG_E_INVALIDPOINTER;
        *out = nullptr;
        HRESULT hr = checkCreate(name, mode);
        if (FAILED(hr)) return hr;
        IStream* stream = nullptr;
        hr = CreateStreamOnHGlobal(nullptr, TRUE, &stream);
        if (FAILED(hr)) return hr;
        IStream* clone = nullptr;
        // Cloned before insert, so a failure here leaves the storage unchanged.
        hr = stream->Clone(&clone);
        // On success the element takes over the reference that stream was created with; on failure
        // that reference is released below.
        if (SUCCEEDED(hr)) hr = insert(name, mode, Element{name, stream, nullptr});
        if (FAILED(hr)) {
            if (clone) clone->Release();
            stream->Release();
            return hr;
        }
        *out = clone;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE OpenStream(const OLECHAR* name, void*, DWORD mode, DWORD, IStream** out) override
    {
        if (!out) return STG_E_INVALIDPOINTER;
        *out = nullptr;
        HRESULT hr = checkOpen(name, mode);
        if (FAILED(hr)) return hr;
        std::lock_guard<std::mutex> g(node_->lock);
        Element* e = node_->find(name);
        if (!e || !e->stream) return STG_E_FILENOTFOUND;
        hr = e->stream->Clone(out);
        if (FAILED(hr)) return hr;
        // A clone starts at the seek position of its source, so it is set back to the beginning
        // for the caller.
        LARGE_INTEGER zero{};
        (*out)->Seek(zero, STREAM_SEEK_SET, nullptr);
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE CreateStorage(const OLECHAR* name, DWORD mode, DWORD, DWORD, IStorage** out) override
    {
        if (!out) return STG_E_INVALIDPOINTER;
        *out = nullptr;
        HRESULT hr = checkCreate(name, mode);
        if (FAILED(hr)) return hr;
        auto node = std::make_shared<Node>();
        // Built before insert, so running out of memory here leaves no element behind. The element
        // and this object share node.
        auto* storage = new (std::nothrow) MemoryStorage(node, mode);
        if (!storage) return STG_E_INSUFFICIENTMEMORY;
        hr = insert(name, mode, Element{name, nullptr, node});
        if (FAILED(hr)) {
            storage->Release();
            return hr;
        }
        *out = storage;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE OpenStorage(const OLECHAR* name, IStorage*, DWORD mode, void*, DWORD, IStorage** out) override
    {
        if (!out) return STG_E_INVALIDPOINTER;
        *out = nullptr;
        HRESULT hr = checkOpen(name, mode);
        if (FAILED(hr)) return hr;
        std::shared_ptr<Node> node;
        {
            std::lock_guard<std::mutex> g(node_->lock);
            Element* e = node_->find(name);
            if (!e || !e->storage) return STG_E_FILENOTFOUND;
            // The copied pointer keeps the contents alive once the lock is released, even if
            // another call then replaces the element.
            node = e->storage;
        }
        auto* storage = new (std::nothrow) MemoryStorage(std::move(node), mode);
        if (!storage) return STG_E_INSUFFICIENTMEMORY;
        *out = storage;
        return S_OK;
    }

private:
    // Private, so the object cannot live on the stack; Release deletes it through the virtual
    // destructor of the base.
    ~MemoryStorage() override = default;

    HRESULT checkCreate(const OLECHAR* name, DWORD mode) const
    {
        if (!validName(name)) return STG_E_INVALIDNAME;
        if (!(mode & STGM_SHARE_EXCLUSIVE) || !validAccess(mode) || !canWrite(mode)) return STG_E_INVALIDFLAG;
        if (!canWrite(mode_)) return STG_E_ACCESSDENIED;
        return S_OK;
    }

    // Read access is enough here, unlike in checkCreate, but a storage opened read-only cannot
    // hand out a writable opening.
    HRESULT checkOpen(const OLECHAR* name, DWORD mode) const
    {
        if (!validName(name)) return STG_E_INVALIDNAME;
        if (!(mode & STGM_SHARE_EXCLUSIVE) || !validAccess(mode)) return STG_E_INVALIDFLAG;
        if (canWrite(mode) && !canWrite(mode_)) return STG_E_ACCESSDENIED;
        return S_OK;
    }

    // Adds an element, replacing one of the same name only with STGM_CREATE.
    HRESULT insert(const OLECHAR* name, DWORD mode, Element element)
    {
        std::lock_guard<std::mutex> g(node_->lock);
        if (Element* e = node_->find(name)) {
            if (!(mode & STGM_CREATE)) return STG_E_FILEALREADYEXISTS;
            // Drops only the element's own references; a replaced storage that is still open keeps
            // its Node through the opening's shared_ptr.
            e->release();
            *e = std::move(element);
            return S_OK;
        }
        node_->elements.push_back(std::move(element));
        return S_OK;
    }

    std::shared_ptr<Node> node_;
    DWORD mode_;
};

}  // namespace

STDAPI StgCreateStorageEx(const WCHAR* pwcsName, DWORD grfMode, DWORD stgfmt, DWORD, STGOPTIONS*,
                          PSECURITY_DESCRIPTOR, REFIID riid, void** ppObjectOpen)
{
    if (!ppObjectOpen) return STG_E_INVALIDPOINTER;
    *ppObjectOpen = nullptr;
    if (stgfmt != STGFMT_STORAGE && stgfmt != STGFMT_DOCFILE) return STG_E_INVALIDPARAMETER;
    if (!validAccess(grfMode) || !canWrite(grfMode)) return STG_E_INVALIDFLAG;
    if (!(riid == IID_IStorage) && !(riid == IID_IUnknown)) return E_NOINTERFACE;
    // Storages exist in memory only, so a call that names a file is refused.
    if (pwcsName) return STG_E_INVALIDFUNCTION;
    // The object starts with one reference, which passes to the caller, so no AddRef follows.
    auto* storage = new (std::nothrow) MemoryStorage(std::make_shared<Node>(), grfMode);
    if (!storage) return STG_E_INSUFFICIENTMEMORY;
    *ppObjectOpen = static_cast<IStorage*>(storage);
    return S_OK;
}
