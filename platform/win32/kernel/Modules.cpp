/*
 * Answers the Win32 module functions from a process-wide registry of built-in modules; no library
 * file is loaded. Registration fills a module's record, LoadLibraryA raises its load count, and
 * GetModuleHandleA and GetProcAddress accept it only while that count is above zero. Resource
 * tables are attached by module name, or to the program itself, and are read back through a
 * handle. One mutex guards the records, their counts and the program's resources; it is not
 * recursive, so the helpers that expect it held do not take it themselves.
 */
#include "win32/kernel/Modules.h"

#include "win32/kernel/AnswerNotEnoughMemory.h"
#include "win32/kernel/CodePage.h"
#include "win32/kernel/Kernel32Module.h"
#include "win32/kernel/LastError.h"
#include "win32/kernel/NeverDestroyed.h"
#include "win32/kernel/PathResolve.h"
#include "win32/kernel/ResourceTable.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <strings.h>
#include <unistd.h>

namespace {

// A module's handle points at its record; records live until the process ends, so a stale
// handle never dangles.
struct ModuleRecord {
    // Its name stays null until RegisterBuiltinModule fills it in, which is how LoadLibraryA tells
    // a record made only for resources or a switch from a real module.
    korvelin::BuiltinModule module{};
    std::string name;
    // At zero the module counts as not loaded, but the record stays and a later load yields the
    // same handle.
    int loadCount = 0;
    bool disabled = false;
    std::vector<const korvelin::ResourceTable*> resources;
};

struct ProgramRecord {
    std::vector<const korvelin::ResourceTable*> resources;
};

struct Registry {
    Registry();
    std::mutex lock;
    // Each record is allocated on its own and entries are not erased, so the address used as a
    // handle stays put while the map grows.
    std::map<std::string, std::unique_ptr<ModuleRecord>> modules;  // key: lower-case file name
};

// The program's own record (its resources, under the registry's lock), apart from the registry so
// that the program's handle takes no memory.
ProgramRecord& programRecord()
{
    static korvelin::NeverDestroyed<ProgramRecord> program;
    return program.get();
}

Registry& registry()
{
    // Built on first use, so modules can register from static initialisers in whatever order those
    // run.
    static Registry r;
    return r;
}

std::string baseKey(const char* path)
{
    std::string s(path);
    // The folder goes first, so that a dot in it is not taken for an extension: "C:\my.app\D3D8"
    // becomes "d3d8.dll". Only ASCII letters are lowered; other bytes must match exactly.
    size_t slash = s.find_last_of("\\/");
    if (slash != std::string::npos)
        s.erase(0, slash + 1);
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(c < 0x80 ? std::tolower(c) : c); });
    // "D3D8" and "d3d8.dll" name the same module.
    if (s.find('.') == std::string::npos)
        s += ".dll";
    return s;
}

// The kernel's own module is always there.
Registry::Registry()
{
    const korvelin::BuiltinModule& kernel = korvelin::Kernel32Module();
    auto rec = std::make_unique<ModuleRecord>();
    rec->module = kernel;
    rec->name = kernel.name;
    modules[baseKey(kernel.name)] = std::move(rec);
}

// The registry and a module name's key in it; false with ERROR_NOT_ENOUGH_MEMORY where memory
// runs short for either.
bool findRegistry(const char* name, std::string& key, Registry*& found)
{
    // The first call to registry() allocates the kernel's record, so it can run out of memory just
    // as building the key can.
    return korvelin::AnswerNotEnoughMemory(false, [&] {
        key = baseKey(name);
        found = &registry();
        return true;
    });
}

HMODULE programHandle() { return reinterpret_cast<HMODULE>(&programRecord()); }

// Compares addresses and never dereferences the handle, so a foreign value simply gives null. The
// program's handle is not in the map and gives null as well. Call with the lock held.
ModuleRecord* recordOf(HMODULE module)
{
    Registry& r = registry();
    for (auto& [key, rec] : r.modules)
        if (reinterpret_cast<HMODULE>(rec.get()) == module)
            return rec.get();
    return nullptr;
}

// The resource tables behind a handle: the program's for null or its handle; null when the handle
// names no module. Call with the lock held.
const std::vector<const korvelin::ResourceTable*>* resourcesOf(HMODULE module)
{
    if (!module || module == programHandle())
        return &programRecord().resources;
    ModuleRecord* rec = recordOf(module);
    return rec ? &rec->resources : nullptr;
}

// A record for a module name that may not be registered yet (a module's resources or its test
// switch can arrive before its registration). Call with the lock held.
ModuleRecord& recordFor(Registry& r, const char* name)
{
    auto& rec = r.modules[baseKey(name)];
    if (!rec) {
        rec = std::make_unique<ModuleRecord>();
        rec->name = name;
    }
    return *rec;
}

}  // namespace

namespace korvelin {

// Registering a name again replaces the description but keeps the record, and with it the handle,
// load count, switch and resources. The description is copied; the entry array it points to must
// stay alive.
void RegisterBuiltinModule(const BuiltinModule& module)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto& rec = r.modules[baseKey(module.name)];
    if (!rec)
        rec = std::make_unique<ModuleRecord>();
    rec->module = module;
    rec->name = module.name;
}

const BuiltinModule* BuiltinModuleFromHandle(HMODULE module)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    ModuleRecord* rec = recordOf(module);
    return rec ? &rec->module : nullptr;
}

// The switch only makes LoadLibraryA fail; handles already given out keep working.
void SetBuiltinModuleDisabled(const char* name, bool disabled)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    recordFor(r, name).disabled = disabled;
}

// Keeps the table's address, so the table must outlive its use here. A null name means the
// program.
void RegisterModuleResources(const char* moduleName, const ResourceTable& table)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    if (!moduleName)
        programRecord().resources.push_back(&table);
    else
        recordFor(r, moduleName).resources.push_back(&table);
}

// The visitor runs with the lock held and must not call back into functions here that take it, or
// the thread would deadlock. It stops the walk by returning true; the result only says whether the
// handle names a module.
bool VisitModuleResourceTables(HMODULE module, ResourceTableVisitor visit, void* context)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    const std::vector<const ResourceTable*>* resources = resourcesOf(module);
    if (!resources)
        return false;
    for (const ResourceTable* table : *resources)
        if (visit(*table, context))
            break;
    return true;
}

// Hands out a copy, so the caller can walk the tables without holding the lock.
bool ModuleResourceTables(HMODULE module, std::vector<const ResourceTable*>& tables)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    const std::vector<const ResourceTable*>* resources = resourcesOf(module);
    if (!resources) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    try {
        tables = *resources;
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    return true;
}

}  // namespace korvelin

HMODULE GetModuleHandleA(LPCSTR name)
{
    if (!name)
        return programHandle();
    std::string key;
    Registry* registered = nullptr;
    if (!findRegistry(name, key, registered))
        return nullptr;
    Registry& r = *registered;
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.modules.find(key);
    if (it == r.modules.end() || it->second->loadCount == 0) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<HMODULE>(it->second.get());
}

HMODULE LoadLibraryA(LPCSTR fileName)
{
    if (!fileName || !*fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::string key;
    Registry* registered = nullptr;
    if (!findRegistry(fileName, key, registered))
        return nullptr;
    Registry& r = *registered;
    ModuleRecord* rec = nullptr;
    {
        std::lock_guard<std::mutex> guard(r.lock);
        auto it = r.modules.find(key);
        if (it != r.modules.end() && it->second->module.name && !it->second->disabled)
            rec = it->second.get();
        // A loaded module has already passed its availability check, so only the count rises.
        if (rec && rec->loadCount > 0) {
            ++rec->loadCount;
            return reinterpret_cast<HMODULE>(rec);
        }
    }
    // The availability check may be slow (it can open a display); run it unlocked.
    if (!rec || (rec->module.available && !rec->module.available())) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // The record pointer is still valid after the unlocked stretch because records are not erased.
    // Threads that pass the check together each add one, so the count matches the handles handed
    // out.
    std::lock_guard<std::mutex> guard(r.lock);
    ++rec->loadCount;
    return reinterpret_cast<HMODULE>(rec);
}

BOOL FreeLibrary(HMODULE module)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    // The program has no load count, so freeing it succeeds without effect.
    if (module == programHandle())
        return TRUE;
    ModuleRecord* rec = recordOf(module);
    if (!rec || rec->loadCount == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    --rec->loadCount;
    return TRUE;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    ModuleRecord* rec = recordOf(module);
    if (!rec || rec->loadCount == 0 || !procName) {
        // A known module that is not loaded, or a null name, gives ERROR_PROC_NOT_FOUND; only an
        // unknown handle gives ERROR_INVALID_HANDLE.
        SetLastError(rec ? ERROR_PROC_NOT_FOUND : ERROR_INVALID_HANDLE);
        return nullptr;
    }
    const bool byOrdinal = IS_INTRESOURCE(procName);
    const WORD ordinal = LOWORD(reinterpret_cast<ULONG_PTR>(procName));
    for (size_t i = 0; i < rec->module.procCount; ++i) {
        const korvelin::BuiltinProc& p = rec->module.procs[i];
        // An ordinal arrives as a small number in the pointer and must not reach strcmp. Ordinal 0
        // marks an entry found by name only, like those of kernel32.dll; names compare with case.
        if (byOrdinal ? (p.ordinal != 0 && p.ordinal == ordinal) : (p.name && std::strcmp(p.name, procName) == 0))
            return p.proc;
    }
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size)
{
    if (!fileName || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::string path;
    try {
        if (!module || module == programHandle()) {
            char buf[4096];
            ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
            if (n <= 0) {
                SetLastError(ERROR_FILE_NOT_FOUND);
                return 0;
            }
            // In Windows form: the system finds the executable's folder at its last backslash.
            path = korvelin::WindowsPathOf(std::string(buf, static_cast<size_t>(n)));
        } else {
            Registry& r = registry();
            std::lock_guard<std::mutex> guard(r.lock);
            ModuleRecord* rec = recordOf(module);
            if (!rec) {
                SetLastError(ERROR_MOD_NOT_FOUND);
                return 0;
            }
            // Copied under the lock, since a new registration may reassign the name. It carries no
            // folder unless it was registered with one.
            path = rec->name;
        }
    } catch (const std::bad_alloc&) {
        fileName[0] = 0;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    // As on Windows: truncate, terminate, and answer the size with ERROR_INSUFFICIENT_BUFFER.
    if (path.size() >= size) {
        // A path of exactly size characters is cut too, as the terminator needs room: "abcdef"
        // with size 4 leaves "abc" and answers 4.
        std::memcpy(fileName, path.data(), size - 1);
        fileName[size - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::memcpy(fileName, path.c_str(), path.size() + 1);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(path.size());
}
