/*
 * Turns a file's path into a bitmap by way of the desktop's thumbnail cache. SHParseDisplayName
 * splits the resolved host path into folder and name, SHBindToParent wraps the folder in a
 * FileFolder, and its GetUIObjectOf joins both again for a ThumbnailExtractor. GetLocation must
 * come before Extract, since it stores the size that Extract uses to choose and scale a picture.
 * The cache lookup rests on fileUri: the same URI gives the file name by its hash and is compared
 * with the one stored inside the PNG.
 */
#include "shell/ShellFolder.h"

#include "com/ComObject.h"
#include "gdiplus/Gdiplus.h"
#include "win32/gdi/Gdi.h"
#include "win32/kernel/CodePage.h"
#include "win32/kernel/PathResolve.h"

#include <glib.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cwchar>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

struct ITEMIDLIST {
    std::string folder;  // host paths
    std::string name;
};

namespace {

// The desktop's thumbnail sizes, smallest first.
struct CacheSize {
    const char* folder;
    int pixels;
};
// findThumbnail relies on the ascending order: it stops at the first entry that is big enough and
// otherwise keeps the last one found.
constexpr CacheSize kCacheSizes[] = {{"normal", 128}, {"large", 256}, {"x-large", 512}, {"xx-large", 1024}};

std::string fileUri(const std::string& hostPath)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    // The bytes must be unsigned: a negative char would give a wrong index into `hex` at c >> 4.
    for (unsigned char c : hostPath) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

std::string cacheRoot()
{
    const char* cache = std::getenv("XDG_CACHE_HOME");
    // A relative XDG_CACHE_HOME is ignored and HOME is used instead. With neither, the result is
    // empty and findThumbnail gives up.
    if (cache && *cache == '/') return std::string(cache) + "/thumbnails";
    const char* home = std::getenv("HOME");
    return home && *home ? std::string(home) + "/.cache/thumbnails" : std::string();
}

uint32_t bigEndian32(const unsigned char* p) { return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3]; }

// Whether a cached thumbnail belongs to the file as it is now: its "Thumb::URI" names the file and
// its "Thumb::MTime" is the file's modification time. The chunks are read within the file's size.
bool isCurrentThumbnail(const std::string& thumbnail, const std::string& uri, long long modified)
{
    std::ifstream in(thumbnail, std::ios::binary);
    // A file that cannot be opened yields no bytes and fails the signature test below, so a
    // missing thumbnail needs no check of its own.
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() < 8 || std::memcmp(bytes.data(), signature, 8) != 0) return false;
    bool uriMatches = false, timeMatches = false;
    size_t at = 8;
    // A PNG chunk is 4 bytes of length, 4 of type, the data and 4 of checksum, so 12 bytes is the
    // smallest. `at` never passes the end, which keeps the unsigned subtraction from wrapping.
    while (bytes.size() - at >= 12) {
        const uint32_t length = bigEndian32(&bytes[at]);
        // Compared by subtraction, which the loop condition has made valid; adding `length` to
        // `at` first could overflow where size_t is 32 bits.
        if (length > bytes.size() - at - 12) return false;
        const unsigned char* type = &bytes[at + 4];
        const char* data = reinterpret_cast<const char*>(&bytes[at + 8]);
        if (std::memcmp(type, "tEXt", 4) == 0) {
            // A tEXt chunk holds the key, a zero byte and then the value, which has no terminator;
            // its end comes from the chunk length.
            const void* zero = std::memchr(data, 0, length);
            if (zero) {
                const std::string key(data, static_cast<const char*>(zero));
                const std::string value(static_cast<const char*>(zero) + 1, data + length);
                if (key == "Thumb::URI") uriMatches = value == uri;
                if (key == "Thumb::MTime") timeMatches = value == std::to_string(modified);
            }
        }
        if (std::memcmp(type, "IEND", 4) == 0) break;
        at += 12 + length;
    }
    return uriMatches && timeMatches;
}

// The cached thumbnail to use for a size: the smallest current one of at least that size, else
// the largest current one; empty without any.
std::string findThumbnail(const std::string& hostPath, int wanted)
{
    struct stat info{};
    const std::string root = cacheRoot();
    if (root.empty() || ::stat(hostPath.c_str(), &info) != 0) return "";
    const std::string uri = fileUri(hostPath);
    const std::string name = korvelin::shell::ThumbnailName(hostPath);
    std::string best;
    for (const CacheSize& size : kCacheSizes) {
        const std::string candidate = root + "/" + size.folder + "/" + name;
        if (!isCurrentThumbnail(candidate, uri, static_cast<long long>(info.st_mtime))) continue;
        best = candidate;
        // With 200 wanted, a current 128 is remembered and the search goes on; a current 256 then
        // replaces it and ends the loop. If only the 128 is current, it is returned although it is
        // too small.
        if (size.pixels >= wanted) break;
    }
    return best;
}

class ThumbnailExtractor final : public korvelin::com::ComObject<IExtractImage, IID_IExtractImage> {
public:
    explicit ThumbnailExtractor(std::string hostPath) : path_(std::move(hostPath)) {}

    HRESULT STDMETHODCALLTYPE GetLocation(LPWSTR pathBuffer, DWORD pathChars, DWORD* priority, const SIZE* size, DWORD,
                                          DWORD* flags) override
    {
        if (!size || size->cx <= 0 || size->cy <= 0) return E_INVALIDARG;
        size_ = *size;
        if (pathBuffer && pathChars > 0) {
            const std::wstring wide = korvelin::AnsiToWide(korvelin::WindowsPathOf(path_));
            // One place is kept for the terminator: a buffer of 10 characters gets at most 9 of
            // the path, cut without an error.
            const size_t n = std::min<size_t>(wide.size(), pathChars - 1);
            std::wmemcpy(pathBuffer, wide.c_str(), n);
            pathBuffer[n] = 0;
        }
        if (priority) *priority = IEIT_PRIORITY_NORMAL;
        // Clearing the flag tells the caller that extraction will not run in the background.
        if (flags) *flags &= ~IEIFLAG_ASYNC;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Extract(HBITMAP* bitmap) override
    {
        if (!bitmap) return E_POINTER;
        *bitmap = nullptr;
        // The size is still zero when GetLocation has not succeeded yet.
        if (size_.cx <= 0) return E_FAIL;
        // The longer side decides which cache size is looked for: 96 by 200 asks for 200 pixels.
        const std::string thumbnail = findThumbnail(path_, std::max(size_.cx, size_.cy));
        if (thumbnail.empty()) return E_FAIL;
        // The shell draws with GDI+ of its own, whether or not the caller started it.
        ULONG_PTR token = 0;
        Gdiplus::GdiplusStartupInput input;
        if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok) return E_FAIL;
        // The GDI+ objects live inside scaledPicture so that they are destroyed before
        // GdiplusShutdown, which must come after the last of them.
        const HRESULT result = scaledPicture(thumbnail, bitmap);
        Gdiplus::GdiplusShutdown(token);
        return result;
    }

private:
    ~ThumbnailExtractor() override = default;

    HRESULT scaledPicture(const std::string& thumbnail, HBITMAP* bitmap) const
    {
        const std::wstring wide = korvelin::AnsiToWide(korvelin::WindowsPathOf(thumbnail));
        Gdiplus::Bitmap picture(wide.c_str());
        if (picture.GetLastStatus() != Gdiplus::Ok || picture.GetWidth() == 0 || picture.GetHeight() == 0) return E_FAIL;
        // Inside the size asked for, keeping the aspect ratio.
        const double scale = std::min(static_cast<double>(size_.cx) / picture.GetWidth(),
                                      static_cast<double>(size_.cy) / picture.GetHeight());
        // A 256 by 128 picture in a 96 by 96 box has scale min(0.375, 0.75) and becomes 96 by 48.
        // The lower bound of 1 keeps a very thin picture from rounding to an empty bitmap. A scale
        // above 1 enlarges small pictures.
        const int w = std::max(1, static_cast<int>(std::lround(picture.GetWidth() * scale)));
        const int h = std::max(1, static_cast<int>(std::lround(picture.GetHeight() * scale)));
        Gdiplus::Bitmap scaled(w, h, PixelFormat32bppARGB);
        {
            // The inner block ends the Graphics, and with it the drawing, before the pixels are
            // read out.
            Gdiplus::Graphics graphics(&scaled);
            graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
            graphics.DrawImage(&picture, 0, 0, w, h);
        }
        HBITMAP result = nullptr;
        // Opaque white is the background for transparent parts of the picture.
        if (scaled.GetHBITMAP(Gdiplus::Color(0xFFFFFFFFu), &result) != Gdiplus::Ok || !result) return E_FAIL;
        *bitmap = result;
        return S_OK;
    }

    std::string path_;
    // Zero until GetLocation stores a size.
    SIZE size_{0, 0};
};

class FileFolder final : public korvelin::com::ComObject<IShellFolder, IID_IShellFolder> {
public:
    explicit FileFolder(std::string hostFolder) : folder_(std::move(hostFolder)) {}

    HRESULT STDMETHODCALLTYPE GetUIObjectOf(HWND, UINT count, PCUITEMID_CHILD const* children, REFIID riid, UINT*,
                                            void** object) override
    {
        if (!object) return E_POINTER;
        *object = nullptr;
        // One item per call: the out pointer has room for a single object.
        if (count != 1 || !children || !children[0]) return E_INVALIDARG;
        if (!(riid == IID_IExtractImage)) return E_NOINTERFACE;
        *object = static_cast<IExtractImage*>(new ThumbnailExtractor(folder_ + "/" + children[0]->name));
        return S_OK;
    }

private:
    ~FileFolder() override = default;
    std::string folder_;
};

}  // namespace

HRESULT SHParseDisplayName(LPCWSTR name, void*, PIDLIST_ABSOLUTE* list, ULONG, ULONG* attributesOut)
{
    if (!list) return E_POINTER;
    *list = nullptr;
    if (attributesOut) *attributesOut = 0;
    if (!name) return E_INVALIDARG;
    const korvelin::ResolvedPath resolved = korvelin::ResolveWidePath(name);
    if (!resolved.exists) return E_INVALIDARG;
    const size_t slash = resolved.host.rfind('/');
    // A path that ends in a slash, the root included, has no name part and is refused.
    if (slash == std::string::npos || slash + 1 >= resolved.host.size()) return E_INVALIDARG;
    *list = new ITEMIDLIST{slash == 0 ? "/" : resolved.host.substr(0, slash), resolved.host.substr(slash + 1)};
    return S_OK;
}

// Also ends the item that SHBindToParent returned for this list, as that is the same object. Null
// is accepted.
void ILFree(PIDLIST_ABSOLUTE list) { delete list; }

HRESULT SHBindToParent(PCIDLIST_ABSOLUTE list, REFIID riid, void** folder, PCUITEMID_CHILD* last)
{
    if (!folder) return E_POINTER;
    *folder = nullptr;
    if (!list) return E_INVALIDARG;
    // Checked before the folder is created, so a refused interface leaves nothing to release.
    if (!(riid == IID_IShellFolder)) return E_NOINTERFACE;
    *folder = static_cast<IShellFolder*>(new FileFolder(list->folder == "/" ? "" : list->folder));
    // The item is the list itself, not a copy: the caller must not free it separately and must
    // keep the list until it is done with the item. The root folder went in as an empty string
    // above because GetUIObjectOf adds the slash, giving "/name" and not "//name".
    if (last) *last = list;
    return S_OK;
}

namespace korvelin::shell {

std::string ThumbnailName(const std::string& hostPath)
{
    const std::string uri = fileUri(hostPath);
    // The lower-case hexadecimal MD5 digest of the URI.
    gchar* digest = g_compute_checksum_for_data(G_CHECKSUM_MD5, reinterpret_cast<const guchar*>(uri.data()), uri.size());
    // Copied into a string before the digest, which GLib allocated, is freed.
    const std::string name = std::string(digest) + ".png";
    g_free(digest);
    return name;
}

}  // namespace korvelin::shell
