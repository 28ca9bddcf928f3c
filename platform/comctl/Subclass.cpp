/*
 * Lets one window procedure run on top of another and find the one beneath it, through a table
 * keyed by window and procedure. InstallSubclass records the replaced procedure and the owner, the
 * installed procedure asks SubclassOwner whom to serve and forwards through CallUnderSubclass, and
 * RemoveSubclass unhooks it or merely clears the owner. A mutex guards the table and is released
 * before a replaced procedure is called, since that call may come back here.
 */
#include "comctl/Subclass.h"

#include "win32/user/User.h"

#include <map>
#include <mutex>
#include <utility>

namespace korvelin::comctl {

namespace {

// An entry with a null owner is retired: its procedure is still in the chain and needs `previous`,
// but acts for nobody.
struct Entry {
    WNDPROC previous = nullptr;
    HWND owner = nullptr;
};

struct SubclassTable {
    std::mutex lock;
    std::map<std::pair<HWND, WNDPROC>, Entry> entries;
};

SubclassTable& table()
{
    static SubclassTable* t = new SubclassTable;
    return *t;
}

}  // namespace

bool InstallSubclass(HWND hwnd, WNDPROC proc, HWND owner)
{
    if (!IsWindow(hwnd)) return false;
    {
        SubclassTable& t = table();
        std::lock_guard<std::mutex> g(t.lock);
        auto it = t.entries.find({hwnd, proc});
        if (it != t.entries.end()) {
            if (it->second.owner) return false;
            it->second.owner = owner;  // still in the chain from an earlier use
            return true;
        }
    }
    auto previous = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(hwnd, GWLP_WNDPROC));
    SubclassTable& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    // Recorded before the switch, so the first message to reach `proc` already finds what lies
    // under it.
    t.entries[{hwnd, proc}] = Entry{previous, owner};
    SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
    return true;
}

void RemoveSubclass(HWND hwnd, WNDPROC proc)
{
    WNDPROC previous = nullptr;
    {
        SubclassTable& t = table();
        std::lock_guard<std::mutex> g(t.lock);
        auto it = t.entries.find({hwnd, proc});
        if (it == t.entries.end()) return;
        it->second.owner = nullptr;
        previous = it->second.previous;
    }
    // If another procedure was put on top, restoring `previous` would cut that one out of the
    // chain.
    if (IsWindow(hwnd) && reinterpret_cast<WNDPROC>(GetWindowLongPtrA(hwnd, GWLP_WNDPROC)) == proc) {
        SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
        SubclassTable& t = table();
        std::lock_guard<std::mutex> g(t.lock);
        t.entries.erase({hwnd, proc});
    }
}

HWND SubclassOwner(HWND hwnd, WNDPROC proc)
{
    SubclassTable& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.entries.find({hwnd, proc});
    return it == t.entries.end() ? nullptr : it->second.owner;
}

LRESULT CallUnderSubclass(HWND hwnd, WNDPROC proc, UINT msg, WPARAM wParam, LPARAM lParam)
{
    WNDPROC previous = nullptr;
    {
        SubclassTable& t = table();
        std::lock_guard<std::mutex> g(t.lock);
        auto it = t.entries.find({hwnd, proc});
        if (it != t.entries.end()) {
            previous = it->second.previous;
            // `previous` is copied first, because the last message must still be forwarded.
            // Windows reuses handle values, and a leftover entry would then match a new window.
            if (msg == WM_NCDESTROY) t.entries.erase(it);
        }
    }
    return previous ? CallWindowProcA(previous, hwnd, msg, wParam, lParam) : DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace korvelin::comctl
