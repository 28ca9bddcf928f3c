// Modules: LoadLibraryA / GetProcAddress over a table of modules built into the program.
//
// A layer that stands in for a Windows DLL registers a BuiltinModule once (usually from a static
// initialiser through KORVELIN_BUILTIN_MODULE). Every other module name is absent: LoadLibraryA
// answers null with ERROR_MOD_NOT_FOUND, which is what the system expects of optional companions.
#pragma once

#include "win32/kernel/Types.h"

#include <vector>

typedef INT_PTR (*FARPROC)();
typedef INT_PTR (*PROC)();

namespace korvelin {

struct ResourceTable;

struct BuiltinProc {
    const char* name;  // may be null for an export by ordinal only
    WORD ordinal;      // 0 when the export has no ordinal
    FARPROC proc;
};

struct BuiltinModule {
    const char* name;  // file name, e.g. "d3d8.dll"; matched without case and without folder
    const BuiltinProc* procs;
    size_t procCount;
    // Asked on every load while the module is not loaded; false makes LoadLibraryA fail (for
    // example, no OpenGL can be had). Null means always available.
    bool (*available)();
};

// Registers a module; later registrations of the same name replace earlier ones.
void RegisterBuiltinModule(const BuiltinModule& module);

// The module record behind a handle, or null.
const BuiltinModule* BuiltinModuleFromHandle(HMODULE module);

// The resource tables of a module (RegisterModuleResources in ResourceTable.h): the program's for
// null or the program's handle. False when the handle names no module (ERROR_INVALID_HANDLE), or
// with ERROR_NOT_ENOUGH_MEMORY and `tables` as it was where memory runs short for the copy.
bool ModuleResourceTables(HMODULE module, std::vector<const ResourceTable*>& tables);

// Hands each resource table of a module to `visit`, in the order of registration, until it
// answers true; takes no memory (the lookups of FindResourceA and the rest). `visit` runs under
// the module registry's lock and must not register modules or resources. False when the handle
// names no module.
using ResourceTableVisitor = bool (*)(const ResourceTable& table, void* context);
bool VisitModuleResourceTables(HMODULE module, ResourceTableVisitor visit, void* context);

// Tests only: make a module unavailable (or available again) regardless of its own check.
void SetBuiltinModuleDisabled(const char* name, bool disabled);

}  // namespace korvelin

// The program itself. Its handle is what GetModuleHandleA(nullptr) answers; resources compiled
// into the program belong to it.
HMODULE GetModuleHandleA(LPCSTR name);
HMODULE LoadLibraryA(LPCSTR fileName);
BOOL FreeLibrary(HMODULE module);
// By name, or by ordinal when IS_INTRESOURCE(procName).
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);

#define KORVELIN_BUILTIN_MODULE_CONCAT2(a, b) a##b
#define KORVELIN_BUILTIN_MODULE_CONCAT(a, b) KORVELIN_BUILTIN_MODULE_CONCAT2(a, b)
// Registers `module` (a korvelin::BuiltinModule) during static initialisation. Nothing refers to
// such a file from outside, so its library must be linked whole:
//   target_link_libraries(prog PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,d3d8>")
#define KORVELIN_BUILTIN_MODULE(module)                                                            \
    static const bool KORVELIN_BUILTIN_MODULE_CONCAT(korvelinModuleRegistered_, __LINE__) = [] {  \
        ::korvelin::RegisterBuiltinModule(module);                                                 \
        return true;                                                                               \
    }()
