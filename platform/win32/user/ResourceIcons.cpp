/*
 * Builds icon and cursor handles from a module's resources. A group resource lists one picture in
 * several sizes and depths; chooseEntry picks an entry, whose id leads to the picture resource
 * that fromPicture decodes, scales and turns into a handle. LoadImageA walks that whole path,
 * while LookupIconIdFromDirectoryEx and CreateIconFromResourceEx give callers its two halves.
 * Handles loaded by LoadImageA with LR_SHARED are kept in one map behind its own mutex and found
 * again by module, name, type and size.
 */
#include "win32/user/ResourceIcons.h"

#include "win32/gdi/IconPicture.h"
#include "win32/gdi/Icons.h"
#include "win32/kernel/LastError.h"
#include "win32/kernel/ResourceFormats.h"
#include "win32/kernel/Resources.h"
#include "win32/user/Cursors.h"
#include "win32/user/IntegerNames.h"
#include "win32/user/SystemMetrics.h"

#include <map>
#include <mutex>
#include <string>
#include <tuple>

using namespace korvelin;

namespace {

// The group entry nearest to the size: an exact size first, then the smallest larger one,
// then the largest smaller one; the deepest colours among equals.
int chooseEntry(const IconGroup& group, int width, int height)
{
    int best = -1;
    long bestScore = 0;
    for (size_t i = 0; i < group.entries.size(); ++i) {
        const IconGroupEntry& e = group.entries[i];
        // Cursor directory heights count the colour and mask halves together, so half of the value
        // is the visible height.
        int w = e.width, h = group.cursor ? e.height / 2 : e.height;
        if (w == 0 || h == 0) continue;
        // The lowest score wins. For a wanted 32x32, an exact entry scores 0, 48x48 gives 1000032
        // and 16x16 gives 2000032. An entry too small in just one direction also lands in the last
        // group, with only the shortfall counted: 64x16 gives 2000016.
        long dw = w - width, dh = h - height;
        long score;
        if (dw == 0 && dh == 0) score = 0;
        else if (dw >= 0 && dh >= 0) score = 1000000 + dw + dh;
        else score = 2000000 - std::min<long>(dw, 0) - std::min<long>(dh, 0);
        // The factor 64 keeps the depth below one pixel of size difference: at an exact size, 32
        // bits gives -32 and beats 8 bits at -8.
        score = score * 64 - e.bitCount;
        if (best < 0 || score < bestScore) {
            best = static_cast<int>(i);
            bestScore = score;
        }
    }
    return best;
}

HICON fromPicture(const BYTE* data, size_t size, bool icon, int width, int height, bool shared)
{
    POINT hot{0, 0};
    if (!icon) {
        WORD hx = 0, hy = 0;
        const BYTE* image = nullptr;
        size_t imageSize = 0;
        if (!ParseCursorImage(data, size, hx, hy, image, imageSize)) return nullptr;
        hot = POINT{hx, hy};
        data = image;
        size = imageSize;
    }
    int w = 0, h = 0;
    std::vector<uint32_t> argb;
    if (!gdi::DecodeIconPicture(data, size, w, h, argb)) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    // Scaling needs both sizes; a 0 in either one keeps the picture's own size.
    if (width > 0 && height > 0 && (width != w || height != h)) {
        argb = gdi::ScaleArgb(argb, w, h, width, height);
        // The hot spot moves with the pixels: x 8 in a picture 32 wide becomes 16 at 64. It has to
        // be worked out before w and h take the new size.
        hot = POINT{hot.x * width / w, hot.y * height / h};
        w = width;
        h = height;
    }
    return gdi::CreateIconFromArgb(w, h, argb.data(), hot, icon, shared, 0);
}

// Ordered by all its fields, so an icon and a cursor of one name, or two sizes of one icon, keep
// separate handles.
struct SharedKey {
    HINSTANCE instance;
    std::string name;
    UINT type;
    int width, height;
    bool operator<(const SharedKey& o) const
    {
        return std::tie(instance, name, type, width, height) < std::tie(o.instance, o.name, o.type, o.width, o.height);
    }
};

std::mutex& sharedLock()
{
    // Allocated once and not deleted, so it stays usable for code that runs during static
    // destruction.
    static auto* m = new std::mutex;
    return *m;
}

std::map<SharedKey, HICON>& sharedImages()
{
    static auto* m = new std::map<SharedKey, HICON>;
    return *m;
}

}  // namespace

int LookupIconIdFromDirectoryEx(PBYTE data, BOOL icon, int width, int height, UINT flags)
{
    IconGroup group;
    // The directory's size is not given: it is read up to its last entry.
    if (!data || !ParseIconGroup(data, 6 + size_t{0xFFFF} * resfmt::kGroupEntrySize, group) || group.cursor == (icon != FALSE))
        return 0;
    if (width == 0 && (flags & LR_DEFAULTSIZE)) width = GetSystemMetrics(icon ? SM_CXICON : SM_CXCURSOR);
    if (height == 0 && (flags & LR_DEFAULTSIZE)) height = GetSystemMetrics(icon ? SM_CYICON : SM_CYCURSOR);
    int i = chooseEntry(group, width ? width : GetSystemMetrics(SM_CXICON), height ? height : GetSystemMetrics(SM_CYICON));
    return i < 0 ? 0 : group.entries[static_cast<size_t>(i)].id;
}

HICON CreateIconFromResourceEx(PBYTE data, DWORD size, BOOL icon, DWORD, int width, int height, UINT flags)
{
    if (!data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (flags & LR_DEFAULTSIZE) {
        if (!width) width = GetSystemMetrics(icon ? SM_CXICON : SM_CXCURSOR);
        if (!height) height = GetSystemMetrics(icon ? SM_CYICON : SM_CYCURSOR);
    }
    return fromPicture(data, size, icon != FALSE, width, height, (flags & LR_SHARED) != 0);
}

HANDLE LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int width, int height, UINT flags)
{
    if (type != IMAGE_ICON && type != IMAGE_CURSOR) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    if (flags & LR_LOADFROMFILE) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    bool icon = type == IMAGE_ICON;
    if (!instance) return icon ? static_cast<HANDLE>(LoadIconA(nullptr, name)) : static_cast<HANDLE>(LoadCursorA(nullptr, name));
    if (flags & LR_DEFAULTSIZE) {
        if (!width) width = GetSystemMetrics(icon ? SM_CXICON : SM_CXCURSOR);
        if (!height) height = GetSystemMetrics(icon ? SM_CYICON : SM_CYCURSOR);
    }
    bool shared = (flags & LR_SHARED) != 0;
    // Built after the default sizes are filled in, so LR_DEFAULTSIZE with 0 and the same size
    // given outright find one handle.
    SharedKey key{instance, korvelin::user::NameKey(name),
                  type, width, height};
    if (shared) {
        std::lock_guard<std::mutex> g(sharedLock());
        auto it = sharedImages().find(key);
        if (it != sharedImages().end()) return it->second;
    }
    HRSRC groupRes = FindResourceA(instance, name, icon ? RT_GROUP_ICON : RT_GROUP_CURSOR);
    if (!groupRes) return nullptr;
    const void* groupData = LockResource(LoadResource(instance, groupRes));
    IconGroup group;
    if (!groupData || !ParseIconGroup(groupData, SizeofResource(instance, groupRes), group) || group.cursor == icon) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    // A size still 0 picks by the system's size here but reaches fromPicture as 0, so the chosen
    // picture is not scaled.
    int pick = chooseEntry(group, width ? width : GetSystemMetrics(icon ? SM_CXICON : SM_CXCURSOR),
                           height ? height : GetSystemMetrics(icon ? SM_CYICON : SM_CYCURSOR));
    if (pick < 0) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    WORD id = group.entries[static_cast<size_t>(pick)].id;
    HRSRC res = FindResourceA(instance, MAKEINTRESOURCEA(id), icon ? RT_ICON : RT_CURSOR);
    if (!res) return nullptr;
    const auto* data = static_cast<const BYTE*>(LockResource(LoadResource(instance, res)));
    HICON h = fromPicture(data, SizeofResource(instance, res), icon, width, height, shared);
    // Only a finished handle is stored, so a failed load is tried again on the next call.
    if (h && shared) {
        std::lock_guard<std::mutex> g(sharedLock());
        sharedImages()[key] = h;
    }
    return h;
}
