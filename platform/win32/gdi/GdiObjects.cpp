/*
 * Keeps the process-wide table that owns GDI objects and finds them by handle, and creates the
 * stock objects on request. Creators hand an object to the table and get its handle; lookups give
 * back a plain pointer that is valid only until the object is deleted. Deletion depends on the
 * selection count: an object still held by a device context is only marked, and the last
 * deselection finishes the job.
 */
#include "win32/gdi/GdiObjects.h"

#include "win32/gdi/Brushes.h"
#include "win32/gdi/Font.h"
#include "win32/gdi/Pens.h"

#include <mutex>
#include <unordered_map>

namespace korvelin::gdi {

namespace {

struct Table {
    std::mutex lock;
    std::unordered_map<HGDIOBJ, std::unique_ptr<GdiObject>> objects;
};

Table& table()
{
    static Table* t = new Table;  // lives until exit: stock objects may be used by static destructors
    return *t;
}

}  // namespace

// Takes ownership. The handle is read first because the pointer is empty once the object has moved
// into the table.
HGDIOBJ RegisterObject(std::unique_ptr<GdiObject> object)
{
    HGDIOBJ h = object->handle();
    Table& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    t.objects[h] = std::move(object);
    return h;
}

// Null for a handle that is not in the table; the handle is used only as a key and not
// dereferenced. The lock covers the search, not the later use of the pointer.
GdiObject* LookupObject(HGDIOBJ handle)
{
    if (!handle) return nullptr;
    Table& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.objects.find(handle);
    return it == t.objects.end() ? nullptr : it->second.get();
}

// Removes the entry and passes ownership to the caller, so the destructor runs there, after this
// lock is released.
std::unique_ptr<GdiObject> TakeObject(HGDIOBJ handle)
{
    Table& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.objects.find(handle);
    if (it == t.objects.end()) return nullptr;
    std::unique_ptr<GdiObject> o = std::move(it->second);
    t.objects.erase(it);
    return o;
}

void AddSelection(HGDIOBJ handle)
{
    if (GdiObject* o = LookupObject(handle)) ++o->selected;
}

void RemoveSelection(HGDIOBJ handle)
{
    GdiObject* o = LookupObject(handle);
    if (!o) return;
    // With two selections and a pending deletion, the first call leaves 1 and the second reaches
    // 0. DeleteObject then no longer sees a selection and destroys the object.
    if (--o->selected <= 0 && o->deletePending) DeleteObject(handle);
}

}  // namespace korvelin::gdi

using namespace korvelin::gdi;

namespace {

// Creates a new object at every call; GetStockObject caches the result. Negative font heights are
// em sizes in pixels.
HGDIOBJ makeStock(int index)
{
    LOGFONTA lf{};
    switch (index) {
    case WHITE_BRUSH: return CreateSolidBrush(RGB(255, 255, 255));
    case LTGRAY_BRUSH: return CreateSolidBrush(RGB(192, 192, 192));
    case GRAY_BRUSH: return CreateSolidBrush(RGB(128, 128, 128));
    case DKGRAY_BRUSH: return CreateSolidBrush(RGB(64, 64, 64));
    case BLACK_BRUSH: return CreateSolidBrush(RGB(0, 0, 0));
    case NULL_BRUSH: {
        LOGBRUSH lb{BS_NULL, 0, 0};
        return CreateBrushIndirect(&lb);
    }
    case DC_BRUSH: return CreateSolidBrush(RGB(255, 255, 255));
    case WHITE_PEN: return CreatePen(PS_SOLID, 0, RGB(255, 255, 255));
    case BLACK_PEN: return CreatePen(PS_SOLID, 0, RGB(0, 0, 0));
    case NULL_PEN: return CreatePen(PS_NULL, 0, 0);
    case DC_PEN: return CreatePen(PS_SOLID, 0, RGB(0, 0, 0));
    case OEM_FIXED_FONT:
    case ANSI_FIXED_FONT:
    case SYSTEM_FIXED_FONT:
        lf.lfHeight = -13;
        lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
        std::strcpy(lf.lfFaceName, "Courier New");
        return CreateFontIndirectA(&lf);
    case ANSI_VAR_FONT:
    case SYSTEM_FONT:
    case DEVICE_DEFAULT_FONT:
        lf.lfHeight = -13;
        lf.lfWeight = index == ANSI_VAR_FONT ? FW_NORMAL : FW_BOLD;
        std::strcpy(lf.lfFaceName, "MS Sans Serif");
        return CreateFontIndirectA(&lf);
    case DEFAULT_GUI_FONT:
        lf.lfHeight = -11;
        lf.lfWeight = FW_NORMAL;
        lf.lfCharSet = DEFAULT_CHARSET;
        std::strcpy(lf.lfFaceName, "MS Shell Dlg");
        return CreateFontIndirectA(&lf);
    // Indices without an object here, such as DEFAULT_PALETTE, give a null handle.
    default: return nullptr;
    }
}

}  // namespace

HGDIOBJ GetStockObject(int index)
{
    static std::mutex lock;
    static HGDIOBJ stock[20] = {};
    if (index < 0 || index >= 20) return nullptr;
    // Separate from the table's lock, which the creation functions take through RegisterObject
    // while this one is held.
    std::lock_guard<std::mutex> g(lock);
    // A slot that stayed null, because creation failed or the index has no object, is tried again
    // at the next request.
    if (!stock[index]) {
        stock[index] = makeStock(index);
        // This mark makes DeleteObject report success without removing the object, so the cached
        // handle stays valid.
        if (GdiObject* o = LookupObject(stock[index])) o->stock = true;
    }
    return stock[index];
}

BOOL DeleteObject(HGDIOBJ object)
{
    GdiObject* o = LookupObject(object);
    if (!o) return FALSE;
    if (o->stock) return TRUE;  // stock objects are never deleted
    if (o->selected > 0) {
        // The handle keeps working until RemoveSelection brings the count down to zero.
        o->deletePending = true;
        return TRUE;
    }
    // Taken out of the table first, destroyed without the lock held.
    std::unique_ptr<GdiObject> doomed = TakeObject(object);
    // FALSE if the entry had already been taken out between the lookup and this point.
    return doomed ? TRUE : FALSE;
}

int GetObjectA(HGDIOBJ object, int size, LPVOID buffer)
{
    GdiObject* o = LookupObject(object);
    if (!o) return 0;
    return o->describe(size, buffer);
}

DWORD GetObjectType(HGDIOBJ object)
{
    GdiObject* o = LookupObject(object);
    return o ? o->type : 0;
}
