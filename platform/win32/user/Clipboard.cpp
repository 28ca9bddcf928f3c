/*
 * Stores clipboard contents as blocks keyed by the address of their bytes, with a second map from
 * each format to its block. One mutex guards both maps and the open state. A thread has to open
 * the clipboard before it can set, read, empty or close it, and other threads are refused
 * meanwhile. CF_TEXT also travels through the display backend as UTF-8, and the backend is called
 * with the mutex released.
 */
#include "win32/user/Clipboard.h"

#include "win32/kernel/CodePage.h"
#include "win32/user/UserState.h"

#include <map>

using namespace korvelin::user;

namespace {

struct Block {
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0;
};

struct Clip {
    std::mutex lock;
    DWORD openedBy = 0;
    bool open = false;
    HWND owner = nullptr;
    std::map<HANDLE, Block> blocks;    // allocated, not yet on the clipboard or on it
    std::map<UINT, HANDLE> formats;    // what the clipboard holds
    bool textFromBackend = false;      // CF_TEXT read from the backend on this opening
};

Clip& clip()
{
    // Never deleted, so code that runs during static destruction can still use it.
    static Clip* c = new Clip;
    return *c;
}

// The caller holds the lock. Blocks allocated but not yet set under a format are kept.
void freeFormatsLocked(Clip& c)
{
    for (auto& [fmt, h] : c.formats) c.blocks.erase(h);
    c.formats.clear();
}

}  // namespace

namespace korvelin::user {

HANDLE AllocClipboardData(const void* bytes, size_t size)
{
    Clip& c = clip();
    std::lock_guard<std::mutex> g(c.lock);
    Block b;
    // An empty block still gets one byte, so its address is unique and can serve as the handle.
    b.bytes.reset(new uint8_t[size ? size : 1]());
    b.size = size;
    if (bytes && size) std::memcpy(b.bytes.get(), bytes, size);
    HANDLE h = b.bytes.get();
    c.blocks[h] = std::move(b);
    return h;
}

size_t ClipboardDataSize(HANDLE data)
{
    Clip& c = clip();
    std::lock_guard<std::mutex> g(c.lock);
    auto it = c.blocks.find(data);
    // Answers 0 for an unknown handle as well as for an empty block.
    return it == c.blocks.end() ? 0 : it->second.size;
}

}  // namespace korvelin::user

UINT RegisterClipboardFormatA(LPCSTR name) { return RegisterAtomName(name); }

BOOL OpenClipboard(HWND owner)
{
    Clip& c = clip();
    std::lock_guard<std::mutex> g(c.lock);
    // The thread that has it open may open it again, which replaces the owner. Openings are not
    // counted, so one CloseClipboard ends them.
    if (c.open && c.openedBy != GetCurrentThreadId()) return FALSE;
    c.open = true;
    c.openedBy = GetCurrentThreadId();
    c.owner = owner;
    c.textFromBackend = false;
    return TRUE;
}

BOOL CloseClipboard()
{
    Clip& c = clip();
    std::lock_guard<std::mutex> g(c.lock);
    if (!c.open || c.openedBy != GetCurrentThreadId()) return FALSE;
    c.open = false;
    return TRUE;
}

BOOL EmptyClipboard()
{
    Clip& c = clip();
    std::lock_guard<std::mutex> g(c.lock);
    if (!c.open || c.openedBy != GetCurrentThreadId()) return FALSE;
    freeFormatsLocked(c);
    return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data)
{
    std::string text;
    {
        Clip& c = clip();
        std::lock_guard<std::mutex> g(c.lock);
        if (!c.open || c.openedBy != GetCurrentThreadId() || !data) return nullptr;
        auto it = c.blocks.find(data);
        if (it == c.blocks.end()) return nullptr;
        auto old = c.formats.find(format);
        // Setting the same handle again must not free it, so only a different earlier block is
        // erased.
        if (old != c.formats.end() && old->second != data) c.blocks.erase(old->second);
        c.formats[format] = data;
        if (format == CF_TEXT) {
            const char* p = reinterpret_cast<const char*>(it->second.bytes.get());
            // The length stops at the first NUL or at the block's end, whichever comes first:
            // seven bytes "abc", NUL, "xyz" give "abc". The copy is made under the lock because
            // the block can be freed once it is released.
            text.assign(p, strnlen(p, it->second.size));
        }
    }
    if (format == CF_TEXT) GetBackend()->SetClipboardText(korvelin::AnsiToUtf8(text));
    return data;
}

HANDLE GetClipboardData(UINT format)
{
    Clip& c = clip();
    {
        std::lock_guard<std::mutex> g(c.lock);
        if (!c.open || c.openedBy != GetCurrentThreadId()) return nullptr;
        // Only the first CF_TEXT read of an opening asks the backend. Later reads take the stored
        // block, so the handle given out earlier stays the same.
        if (format != CF_TEXT || c.textFromBackend) {
            auto it = c.formats.find(format);
            return it == c.formats.end() ? nullptr : it->second;
        }
    }
    // Text comes from the display's clipboard, which other programs may have changed.
    std::string utf8;
    if (!GetBackend()->GetClipboardText(utf8)) return nullptr;
    std::string ansi = korvelin::Utf8ToAnsi(utf8);
    // The extra byte stores the terminating NUL: "abc" takes 4 bytes. The call comes before the
    // guard below because it locks the same non-recursive mutex itself.
    HANDLE h = AllocClipboardData(ansi.c_str(), ansi.size() + 1);
    std::lock_guard<std::mutex> g(c.lock);
    auto old = c.formats.find(CF_TEXT);
    if (old != c.formats.end() && old->second != h) c.blocks.erase(old->second);
    c.formats[CF_TEXT] = h;
    c.textFromBackend = true;
    return h;
}

BOOL IsClipboardFormatAvailable(UINT format)
{
    if (format == CF_TEXT) {
        std::string utf8;
        // Empty text from the display does not count as available; the stored formats are then
        // checked. None of this needs the clipboard to be open.
        if (GetBackend()->GetClipboardText(utf8) && !utf8.empty()) return TRUE;
    }
    Clip& c = clip();
    std::lock_guard<std::mutex> g(c.lock);
    return c.formats.count(format) ? TRUE : FALSE;
}

HWND GetClipboardOwner()
{
    Clip& c = clip();
    std::lock_guard<std::mutex> g(c.lock);
    return c.owner;
}
