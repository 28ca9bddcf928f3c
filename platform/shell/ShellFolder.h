// Item identifier lists, shell folders and thumbnail extraction, as far as the system uses them:
// a file's path is parsed into an identifier list (SHParseDisplayName), bound to the folder that
// holds it (SHBindToParent), and that folder hands out the item's IExtractImage, which yields the
// file's thumbnail. Thumbnails come from the desktop's thumbnail cache (the freedesktop.org
// layout under $XDG_CACHE_HOME/thumbnails): a file without a current thumbnail there has none.
#pragma once

#include "com/Unknown.h"
#include "win32/kernel/Types.h"

#include <string>

// An identifier list: here the folder and the name of one file. Free with ILFree.
struct ITEMIDLIST;
typedef ITEMIDLIST* PIDLIST_ABSOLUTE;
typedef const ITEMIDLIST* PCIDLIST_ABSOLUTE;
typedef const ITEMIDLIST* PCUITEMID_CHILD;

// {000214E6-0000-0000-C000-000000000046}
inline constexpr IID IID_IShellFolder = {0x000214E6, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {BB2E617C-0920-11D1-9A0B-00C04FC2D6C1}
inline constexpr IID IID_IExtractImage = {0xBB2E617C, 0x0920, 0x11D1, {0x9A, 0x0B, 0x00, 0xC0, 0x4F, 0xC2, 0xD6, 0xC1}};

constexpr HRESULT E_PENDING = static_cast<HRESULT>(0x8000000A);

constexpr DWORD IEIFLAG_ASYNC = 0x0001;
constexpr DWORD IEIFLAG_CACHE = 0x0002;
constexpr DWORD IEIFLAG_ASPECT = 0x0004;
constexpr DWORD IEIFLAG_OFFLINE = 0x0008;
constexpr DWORD IEIFLAG_SCREEN = 0x0020;
constexpr DWORD IEIFLAG_ORIGSIZE = 0x0040;
constexpr DWORD IEIFLAG_QUALITY = 0x0200;
constexpr DWORD IEIT_PRIORITY_NORMAL = 0x10000000;
constexpr DWORD IEIT_PRIORITY_MAX = 0x7FFFFFFF;

struct IShellFolder : IUnknown {
    // IID_IExtractImage for one child: its thumbnail extractor.
    virtual HRESULT STDMETHODCALLTYPE GetUIObjectOf(HWND owner, UINT count, PCUITEMID_CHILD const* children, REFIID riid,
                                                    UINT* reserved, void** object) = 0;

protected:
    ~IShellFolder() = default;
};

struct IExtractImage : IUnknown {
    // Takes the size wanted (the thumbnail keeps its aspect ratio inside it) and the flags; the
    // path buffer receives the file's path. S_OK: Extract answers at once.
    virtual HRESULT STDMETHODCALLTYPE GetLocation(LPWSTR pathBuffer, DWORD pathChars, DWORD* priority, const SIZE* size,
                                                  DWORD colourDepth, DWORD* flags) = 0;
    // A new bitmap of the thumbnail (the caller deletes it); E_FAIL without one.
    virtual HRESULT STDMETHODCALLTYPE Extract(HBITMAP* bitmap) = 0;

protected:
    ~IExtractImage() = default;
};

// The identifier list of an existing file named by its Windows path; E_INVALIDARG otherwise.
HRESULT SHParseDisplayName(LPCWSTR name, void* bindContext, PIDLIST_ABSOLUTE* list, ULONG attributesIn,
                           ULONG* attributesOut);
void ILFree(PIDLIST_ABSOLUTE list);
// The folder of the list's item (IID_IShellFolder) and the item within it (part of `list`).
HRESULT SHBindToParent(PCIDLIST_ABSOLUTE list, REFIID riid, void** folder, PCUITEMID_CHILD* last);

namespace korvelin::shell {

// The thumbnail cache's file name of a host path: the MD5 of its file URI, in hex, with ".png".
std::string ThumbnailName(const std::string& hostPath);

}  // namespace korvelin::shell
