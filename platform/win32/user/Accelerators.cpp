/*
 * Keeps accelerator tables as heap objects whose address is the handle, with a set of the live
 * addresses behind a mutex. Creating from an array and loading from a resource both end in add,
 * which enters the table in that set. The other calls look the handle up there first and answer 0
 * or FALSE when it is unknown. Translation walks a table in entry order, and the first match sends
 * WM_COMMAND and ends the search.
 */
#include "win32/user/Accelerators.h"

#include "win32/kernel/AnswerNotEnoughMemory.h"
#include "win32/kernel/LastError.h"
#include "win32/kernel/NeverDestroyed.h"
#include "win32/kernel/ResourceFormats.h"
#include "win32/kernel/Resources.h"

#include "win32/user/Input.h"
#include "win32/user/MessageQueue.h"
#include "win32/user/Window.h"

#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

struct HACCEL__ {
    std::vector<ACCEL> entries;
};

namespace korvelin::user {

namespace {

std::mutex& lock()
{
    static korvelin::NeverDestroyed<std::mutex> m;
    return m.get();
}

std::unordered_set<HACCEL__*>& tables()
{
    static korvelin::NeverDestroyed<std::unordered_set<HACCEL__*>> t;
    return t.get();
}

// Compares only the pointer value with the set, so a null or unknown handle is refused without
// being dereferenced.
HACCEL__* lookup(HACCEL h)
{
    std::lock_guard<std::mutex> g(lock());
    return tables().count(h) ? h : nullptr;
}

// The new table's handle; std::bad_alloc where memory runs short, with no table made.
HACCEL add(std::vector<ACCEL> entries)
{
    // The unique_ptr keeps ownership until the insert has succeeded: if that throws, the table is
    // freed and no handle gets out.
    auto t = std::make_unique<HACCEL__>(HACCEL__{std::move(entries)});
    std::lock_guard<std::mutex> g(lock());
    tables().insert(t.get());
    return t.release();
}

}  // namespace

HACCEL LoadAcceleratorTemplate(const void* data, size_t size)
{
    return AnswerNotEnoughMemory<HACCEL>(nullptr, [&]() -> HACCEL {
        std::vector<AcceleratorEntry> parsed;
        // Null data, as from a resource that could not be locked, ends in the same error as a
        // damaged table.
        if (!data || !ParseAcceleratorTable(data, size, parsed)) {
            ::SetLastError(ERROR_INVALID_DATA);
            return nullptr;
        }
        std::vector<ACCEL> entries;
        entries.reserve(parsed.size());
        for (const AcceleratorEntry& e : parsed) entries.push_back(ACCEL{e.flags, e.key, e.command});
        return add(std::move(entries));
    });
}

}  // namespace korvelin::user

using namespace korvelin::user;

HACCEL CreateAcceleratorTableA(LPACCEL entries, int count)
{
    if (!entries || count <= 0) return nullptr;
    // The entries are copied, so the caller may free or reuse its array afterwards.
    return korvelin::AnswerNotEnoughMemory<HACCEL>(nullptr, [&] { return add(std::vector<ACCEL>(entries, entries + count)); });
}

HACCEL LoadAcceleratorsA(HINSTANCE instance, LPCSTR name)
{
    HRSRC res = FindResourceA(instance, name, RT_ACCELERATOR);
    if (!res) return nullptr;
    const void* data = LockResource(LoadResource(instance, res));
    return LoadAcceleratorTemplate(data, SizeofResource(instance, res));
}

BOOL DestroyAcceleratorTable(HACCEL table)
{
    HACCEL__* t = lookup(table);
    if (!t) return FALSE;
    {
        // Once the address is out of the set, lookup refuses the handle; the memory is freed after
        // that.
        std::lock_guard<std::mutex> g(lock());
        tables().erase(t);
    }
    delete t;
    return TRUE;
}

int CopyAcceleratorTableA(HACCEL table, LPACCEL entries, int count)
{
    HACCEL__* t = lookup(table);
    if (!t) return 0;
    // A null buffer asks for the table's size, and count is then ignored.
    if (!entries) return static_cast<int>(t->entries.size());
    int n = std::min<int>(count, static_cast<int>(t->entries.size()));
    for (int i = 0; i < n; ++i) entries[i] = t->entries[static_cast<size_t>(i)];
    return n;
}

int TranslateAcceleratorA(HWND hwnd, HACCEL table, LPMSG msg)
{
    HACCEL__* t = lookup(table);
    if (!t || !msg || !IsWindow(hwnd)) return 0;
    bool keyMsg = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
    bool charMsg = msg->message == WM_CHAR || msg->message == WM_SYSCHAR;
    if (!keyMsg && !charMsg) return 0;
    bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    // Bit 29 of lParam is the message's own Alt flag, so Alt counts when either source reports it.
    bool alt = (GetKeyState(VK_MENU) & 0x8000) != 0 || (msg->lParam & (1 << 29));
    for (const ACCEL& a : t->entries) {
        if (keyMsg && (a.fVirt & FVIRTKEY)) {
            if (a.key != (msg->wParam & 0xFFFF)) continue;
            // All three modifiers must agree both ways: an entry with only FCONTROL does not match
            // Ctrl+Shift with its key, because shift is true and FSHIFT is absent.
            if (((a.fVirt & FSHIFT) != 0) != shift || ((a.fVirt & FCONTROL) != 0) != ctrl || ((a.fVirt & FALT) != 0) != alt) continue;
        } else if (charMsg && !(a.fVirt & FVIRTKEY)) {
            if (a.key != (msg->wParam & 0xFFFF)) continue;
            // Shift and Ctrl are not compared here, as the character already reflects them. Only
            // FALT matters: with it the entry needs WM_SYSCHAR, without it WM_CHAR.
            if (((a.fVirt & FALT) != 0) != (msg->message == WM_SYSCHAR)) continue;
        } else {
            continue;
        }
        // Command 0x0102 goes out as wParam 0x00010102. The loop ends here, so the entries are not
        // read again after the window's handler has run.
        SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
        return 1;
    }
    return 0;
}
