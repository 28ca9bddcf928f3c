/*
 * Keeps the process's window classes in one list and answers the Win32 calls that register, look
 * up, change and remove them. Registration turns the caller's structure into a ClassData and puts
 * it at the front of the list; name lookups walk that list under the table's own lock. Calls that
 * take a window handle reach the class through the window instead, under the window state's lock.
 * The two locks are taken one after the other and not nested, so no lock order has to be kept
 * between them. Classes are held by shared pointer, so one found earlier stays valid after its
 * lock is released.
 */
#include "win32/user/WindowClass.h"

#include "win32/kernel/CodePage.h"
#include "win32/kernel/LastError.h"
#include "win32/user/ClassData.h"
#include "win32/user/IntegerNames.h"
#include "win32/user/UserState.h"

#include <new>
#include <strings.h>

namespace korvelin::user {

namespace {

// The lock guards both the list and the atom counter. List order matters, because lookups walk it
// from the front, where the newest registrations are.
struct ClassTable {
    std::mutex lock;
    std::vector<std::shared_ptr<ClassData>> classes;
    ATOM nextAtom = 0xC000;
};

ClassTable& table()
{
    // Allocated once and not deleted, so code that runs during static destruction at exit can
    // still reach the table. The function-local static also makes the first call thread-safe.
    static ClassTable* t = new ClassTable;
    return *t;
}

// The atom test has to come first: an atom is a small number in a pointer's place, for example
// 0xC001, and strcasecmp would read it as an address.
bool nameMatches(const ClassData& c, LPCSTR name)
{
    if (IS_INTRESOURCE(name)) return c.atom == static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
    return strcasecmp(c.name.c_str(), name) == 0;
}

}  // namespace

// A local class of the asking instance wins at once. Otherwise the walk goes on and remembers a
// fallback, where a global or system class takes precedence over another module's local one. A
// null name is turned away first, since it would otherwise pass as atom 0.
std::shared_ptr<ClassData> FindClass(LPCSTR name, HINSTANCE instance)
{
    if (!name) return nullptr;
    ClassTable& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    std::shared_ptr<ClassData> global;
    for (auto& c : t.classes) {
        if (!nameMatches(*c, name)) continue;
        if (!c->global && c->instance == instance) return c;
        if (c->global || c->system) global = c;
        else if (!global) global = c;  // a local class of another module still serves
    }
    return global;
}

// A duplicate means the same name and the same instance, so two modules may each register the same
// name. The check and the insertion share one lock; otherwise two threads could both pass the
// check.
ATOM RegisterClassData(ClassData data)
{
    ClassTable& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    for (auto& c : t.classes)
        if (strcasecmp(c->name.c_str(), data.name.c_str()) == 0 && c->instance == data.instance && !c->system) {
            SetLastError(1410);  // ERROR_CLASS_ALREADY_EXISTS
            return 0;
        }
    // The allocation may throw, and RegisterClassExA catches that. The atom is assigned after the
    // move and replaces whatever the passed data held.
    auto cls = std::make_shared<ClassData>(std::move(data));
    cls->atom = t.nextAtom++;
    // A class of the program replaces a system class of the same name for later windows.
    t.classes.insert(t.classes.begin(), cls);
    return cls->atom;
}

}  // namespace korvelin::user

using namespace korvelin::user;

ATOM RegisterClassExA(const WNDCLASSEXA* wc)
{
    // The lower bound matters for the cast to size_t below, which would turn a negative count into
    // a huge allocation.
    if (!wc || !wc->lpszClassName || !wc->lpfnWndProc || wc->cbClsExtra < 0 || wc->cbWndExtra < 0 ||
        wc->cbWndExtra > 40000 || wc->cbClsExtra > 40000) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Callers of this C interface expect 0 and a last error, not an exception. The block also
    // covers the allocations made inside RegisterClassData.
    try {
        ClassData d;
        d.name = korvelin::user::NameKey(wc->lpszClassName);
        d.style = wc->style;
        d.proc = wc->lpfnWndProc;
        d.clsExtra.assign(static_cast<size_t>(wc->cbClsExtra), 0);
        d.wndExtra = wc->cbWndExtra;
        d.instance = wc->hInstance;
        d.icon = wc->hIcon;
        d.iconSmall = wc->hIconSm;
        d.cursor = wc->hCursor;
        d.background = wc->hbrBackground;
        d.menuName = wc->lpszMenuName;
        d.global = (wc->style & CS_GLOBALCLASS) != 0;
        return RegisterClassData(std::move(d));
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
}

ATOM RegisterClassA(const WNDCLASSA* wc)
{
    if (!wc) return 0;
    WNDCLASSEXA ex{sizeof(WNDCLASSEXA), wc->style, wc->lpfnWndProc, wc->cbClsExtra, wc->cbWndExtra, wc->hInstance,
                   wc->hIcon, wc->hCursor, wc->hbrBackground, wc->lpszMenuName, wc->lpszClassName, nullptr};
    return RegisterClassExA(&ex);
}

// The instance must match exactly, so the fallbacks of FindClass do not apply here and system
// classes are passed over.
BOOL UnregisterClassA(LPCSTR name, HINSTANCE instance)
{
    ClassTable& t = korvelin::user::table();
    std::shared_ptr<ClassData> victim;
    {
        std::lock_guard<std::mutex> g(t.lock);
        for (auto it = t.classes.begin(); it != t.classes.end(); ++it)
            if (!(*it)->system && nameMatches(**it, name) && (*it)->instance == instance) {
                victim = *it;
                break;
            }
    }
    if (!victim) return FALSE;
    {
        // A class with windows stays.
        State& s = GetState();
        std::lock_guard<std::mutex> g(s.lock);
        // Windows already marked destroyed may still be in the map, but they do not keep the class
        // registered.
        for (auto& [k, w] : s.windows)
            if (!w->destroyed && w->cls == victim) {
                SetLastError(1412);  // ERROR_CLASS_HAS_WINDOWS
                return FALSE;
            }
    }
    std::lock_guard<std::mutex> g(t.lock);
    // Erases by pointer and not by position, since the list may have changed while its lock was
    // released.
    std::erase(t.classes, victim);
    return TRUE;
}

BOOL GetClassInfoExA(HINSTANCE instance, LPCSTR name, WNDCLASSEXA* wc)
{
    auto c = FindClass(name, instance);
    if (!c || !wc) {
        SetLastError(1411);  // ERROR_CLASS_DOES_NOT_EXIST
        return FALSE;
    }
    wc->style = c->style;
    wc->lpfnWndProc = c->proc;
    wc->cbClsExtra = static_cast<int>(c->clsExtra.size());
    wc->cbWndExtra = c->wndExtra;
    wc->hInstance = c->instance;
    wc->hIcon = c->icon;
    wc->hIconSm = c->iconSmall;
    wc->hCursor = c->cursor;
    wc->hbrBackground = c->background;
    wc->lpszMenuName = c->menuName;
    wc->lpszClassName = IS_INTRESOURCE(name) ? name : name;
    return c->atom;
}

BOOL GetClassInfoA(HINSTANCE instance, LPCSTR name, WNDCLASSA* wc)
{
    WNDCLASSEXA ex{};
    // The null check is needed here because the extended call only sees the address of the local
    // structure.
    if (!wc || !GetClassInfoExA(instance, name, &ex)) return FALSE;
    *wc = WNDCLASSA{ex.style, ex.lpfnWndProc, ex.cbClsExtra, ex.cbWndExtra, ex.hInstance, ex.hIcon, ex.hCursor,
                    ex.hbrBackground, ex.lpszMenuName, ex.lpszClassName};
    return TRUE;
}

int GetClassNameA(HWND hwnd, LPSTR name, int size)
{
    State& s = GetState();
    std::lock_guard<std::mutex> g(s.lock);
    Window* w = FindWindowLocked(hwnd);
    if (!w || !name || size <= 0) return 0;
    // Leaves room for the terminator, which the result does not count: "#32770" with size 5 copies
    // "#327" and returns 4.
    int n = std::min<int>(static_cast<int>(w->cls->name.size()), size - 1);
    std::memcpy(name, w->cls->name.data(), static_cast<size_t>(n));
    name[n] = 0;
    return n;
}

ULONG_PTR GetClassLongPtrA(HWND hwnd, int index)
{
    State& s = GetState();
    std::lock_guard<std::mutex> g(s.lock);
    Window* w = FindWindowLocked(hwnd);
    if (!w) return 0;
    ClassData& c = *w->cls;
    switch (index) {
    case GCLP_HBRBACKGROUND: return reinterpret_cast<ULONG_PTR>(c.background);
    case GCLP_HCURSOR: return reinterpret_cast<ULONG_PTR>(c.cursor);
    case GCLP_HICON: return reinterpret_cast<ULONG_PTR>(c.icon);
    case GCLP_HICONSM: return reinterpret_cast<ULONG_PTR>(c.iconSmall);
    case GCLP_HMODULE: return reinterpret_cast<ULONG_PTR>(c.instance);
    case GCL_CBWNDEXTRA: return static_cast<ULONG_PTR>(c.wndExtra);
    case GCL_CBCLSEXTRA: return c.clsExtra.size();
    case GCLP_WNDPROC: return reinterpret_cast<ULONG_PTR>(c.proc);
    case GCL_STYLE: return c.style;
    case GCW_ATOM: return c.atom;
    default:
        // A non-negative index is a byte offset into the class's extra bytes, and the whole value
        // must fit. With 16 extra bytes and 8-byte values, offset 8 passes and 9 fails. The copy
        // goes through memcpy because the offset need not be aligned.
        if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= c.clsExtra.size()) {
            LONG_PTR v;
            std::memcpy(&v, c.clsExtra.data() + index, sizeof v);
            return static_cast<ULONG_PTR>(v);
        }
        SetLastError(1413);  // ERROR_INVALID_INDEX
        return 0;
    }
}

DWORD GetClassLongA(HWND hwnd, int index) { return static_cast<DWORD>(GetClassLongPtrA(hwnd, index)); }

// The class object is shared, so a change here is not limited to the given window. Size, module
// and atom indexes have no case and, being negative, end in the invalid index error.
ULONG_PTR SetClassLongPtrA(HWND hwnd, int index, LONG_PTR value)
{
    State& s = GetState();
    std::lock_guard<std::mutex> g(s.lock);
    Window* w = FindWindowLocked(hwnd);
    if (!w) return 0;
    ClassData& c = *w->cls;
    ULONG_PTR old = 0;
    switch (index) {
    case GCLP_HBRBACKGROUND: old = reinterpret_cast<ULONG_PTR>(c.background); c.background = reinterpret_cast<HBRUSH>(value); break;
    case GCLP_HCURSOR: old = reinterpret_cast<ULONG_PTR>(c.cursor); c.cursor = reinterpret_cast<HCURSOR>(value); break;
    case GCLP_HICON: old = reinterpret_cast<ULONG_PTR>(c.icon); c.icon = reinterpret_cast<HICON>(value); break;
    case GCLP_HICONSM: old = reinterpret_cast<ULONG_PTR>(c.iconSmall); c.iconSmall = reinterpret_cast<HICON>(value); break;
    case GCL_STYLE: old = c.style; c.style = static_cast<UINT>(value); break;
    case GCLP_WNDPROC: old = reinterpret_cast<ULONG_PTR>(c.proc); c.proc = reinterpret_cast<WNDPROC>(value); break;
    default:
        if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= c.clsExtra.size()) {
            std::memcpy(&old, c.clsExtra.data() + index, sizeof old);
            std::memcpy(c.clsExtra.data() + index, &value, sizeof value);
            break;
        }
        SetLastError(1413);
        return 0;
    }
    return old;
}
