// The table of GDI objects: every pen, brush, font, bitmap and region handle is registered here,
// so that a stale or foreign handle is refused instead of being dereferenced.
#pragma once

#include "win32/kernel/Types.h"

#include <memory>

constexpr DWORD OBJ_PEN = 1;
constexpr DWORD OBJ_BRUSH = 2;
constexpr DWORD OBJ_DC = 3;
constexpr DWORD OBJ_PAL = 5;
constexpr DWORD OBJ_FONT = 6;
constexpr DWORD OBJ_BITMAP = 7;
constexpr DWORD OBJ_REGION = 8;
constexpr DWORD OBJ_MEMDC = 10;

constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int HOLLOW_BRUSH = NULL_BRUSH;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int OEM_FIXED_FONT = 10;
constexpr int ANSI_FIXED_FONT = 11;
constexpr int ANSI_VAR_FONT = 12;
constexpr int SYSTEM_FONT = 13;
constexpr int DEVICE_DEFAULT_FONT = 14;
constexpr int DEFAULT_PALETTE = 15;
constexpr int SYSTEM_FIXED_FONT = 16;
constexpr int DEFAULT_GUI_FONT = 17;
constexpr int DC_BRUSH = 18;
constexpr int DC_PEN = 19;

// SelectObject's answer for a region it could not select.
#define HGDI_ERROR (reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(-1)))

HGDIOBJ GetStockObject(int index);
// Objects still selected into a device context are deleted when they are deselected.
BOOL DeleteObject(HGDIOBJ object);
int GetObjectA(HGDIOBJ object, int size, LPVOID buffer);
#define GetObject GetObjectA
DWORD GetObjectType(HGDIOBJ object);

namespace korvelin::gdi {

struct GdiObject {
    explicit GdiObject(DWORD t) : type(t) {}
    virtual ~GdiObject() = default;
    virtual HGDIOBJ handle() = 0;
    // GetObjectA for this kind; answers the bytes written or needed.
    virtual int describe(int size, void* buffer) { (void)size; (void)buffer; return 0; }
    DWORD type;
    bool stock = false;
    int selected = 0;  // how many device contexts hold it
    bool deletePending = false;
};

HGDIOBJ RegisterObject(std::unique_ptr<GdiObject> object);
GdiObject* LookupObject(HGDIOBJ handle);
std::unique_ptr<GdiObject> TakeObject(HGDIOBJ handle);
template <typename T>
T* LookupObject(HGDIOBJ handle, DWORD type)
{
    GdiObject* o = LookupObject(handle);
    return o && o->type == type ? static_cast<T*>(o) : nullptr;
}
// Selection bookkeeping of device contexts.
void AddSelection(HGDIOBJ handle);
void RemoveSelection(HGDIOBJ handle);

}  // namespace korvelin::gdi
