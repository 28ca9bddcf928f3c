/*
 * Decodes image resources into GDI+ bitmaps and keeps them in a static cache, keyed by module and
 * 16-bit identifier. A request looks in the cache first; on a miss the resource is opened as a
 * stream, decoded, and stored either as the bitmap itself or as a copy, depending on who is to own
 * the result. The cache key is the module the caller passed, even when the image was found in the
 * current resource module.
 */
#include "framework/core/ImageResources.h"

#include "engine/render/CSimpleBlobStream.h"
#include "framework/core/CAFWinApp.h"
#include "gdiplus/Bitmap.h"
#include "mfc/ModuleState.h"
#include "win32/kernel/Resources.h"

#include <map>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr WORD kImageTypeNumber = 23;

class ImageCache {
public:
    ~ImageCache() { Clear(); }

    std::map<WORD, Gdiplus::Bitmap*>* Find(HMODULE module)
    {
        for (auto& entry : m_entries)
            if (entry.module == module) return &entry.images;
        return nullptr;
    }
    std::map<WORD, Gdiplus::Bitmap*>& Get(HMODULE module)
    {
        if (auto* images = Find(module)) return *images;
        m_entries.push_back(Entry{module, {}});
        return m_entries.back().images;
    }
    void Clear()
    {
        for (auto& entry : m_entries)
            for (auto& image : entry.images) delete image.second;
        m_entries.clear();
    }

private:
    struct Entry {
        HMODULE module;
        std::map<WORD, Gdiplus::Bitmap*> images;
    };
    std::vector<Entry> m_entries;
};

ImageCache imageCache;

Gdiplus::Bitmap* cloneWhole(Gdiplus::Bitmap* bitmap)
{
    return bitmap->Clone(0, 0, static_cast<INT>(bitmap->GetWidth()), static_cast<INT>(bitmap->GetHeight()),
                         bitmap->GetPixelFormat());
}

// `module` is also an output: it ends as the module searched last, because loading and sizing the
// resource need the module that the handle belongs to.
HRSRC findResource(LPCSTR type, LPCSTR name, HMODULE& module)
{
    if (module) {
        if (HRSRC found = ::FindResourceA(module, name, type)) return found;
    }
    module = AfxGetResourceHandle();
    return ::FindResourceA(module, name, type);
}

}  // namespace

IStream* OpenResourceStream(LPCSTR type, LPCSTR name, HMODULE module)
{
    HRSRC resource = findResource(type, name, module);
    if (!resource) return nullptr;
    HGLOBAL loaded = ::LoadResource(module, resource);
    const void* data = loaded ? ::LockResource(loaded) : nullptr;
    if (!data) return nullptr;
    return CSimpleBlobStream::Create(data, ::SizeofResource(module, resource), false);
}

Gdiplus::Bitmap* LoadImageBitmap(UINT id, HMODULE module, bool shared)
{
    if (id == 0) return nullptr;
    const WORD key = static_cast<WORD>(id);
    if (auto* images = imageCache.Find(module)) {
        auto found = images->find(key);
        if (found != images->end()) return shared ? found->second : cloneWhole(found->second);
    }
    IStream* stream = OpenResourceStream("IMAGE", MAKEINTRESOURCEA(id), module);
    // The named type has been tried in both modules before the numeric type is tried in either.
    if (!stream) stream = OpenResourceStream(MAKEINTRESOURCEA(kImageTypeNumber), MAKEINTRESOURCEA(id), module);
    if (!stream) return nullptr;
    auto* bitmap = new (std::nothrow) Gdiplus::Bitmap(stream, FALSE);
    stream->Release();
    if (!bitmap) return nullptr;
    // A failed decode is not cached, so the next request for the identifier tries again.
    if (bitmap->GetLastStatus() != Gdiplus::Ok) {
        delete bitmap;
        return nullptr;
    }
    auto& images = imageCache.Get(module);
    if (shared) {
        images[key] = bitmap;
        return bitmap;
    }
    // The caller gets the decoded original and may delete it, while the cache keeps the copy. If
    // copying fails, the caller still gets its image and only the caching is skipped.
    Gdiplus::Bitmap* copy = cloneWhole(bitmap);
    if (copy) images[key] = copy;
    return bitmap;
}

Gdiplus::Bitmap* GetImageResource(UINT id) { return LoadImageBitmap(id, nullptr, false); }

void ClearImageCache() { imageCache.Clear(); }

Gdiplus::Bitmap* CAFWinAppImpl::GetImage(UINT id) { return LoadImageBitmap(id, m_imageModule, false); }
Gdiplus::Bitmap* CAFWinAppImpl::GetSharedImage(UINT id) { return LoadImageBitmap(id, m_imageModule, true); }
