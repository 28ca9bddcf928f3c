// The resources linked into the program, as the resource compiler (tools/rc) emits them.
//
// A compiled script becomes a generated source file holding one ResourceTable and a static
// registration (KORVELIN_PROGRAM_RESOURCES). The file is compiled into the target itself, never
// into a static library, so the linker cannot drop the registration. FindResourceA and the rest
// (Resources.h) read the tables; the byte layouts of the data are in ResourceFormats.h.
#pragma once

#include "win32/kernel/Types.h"

namespace korvelin {

// A resource type or name: a string when `name` is set (cp1252, stored upper-case, compared
// without case), otherwise the integer `id`.
struct ResourceName {
    const char* name;
    WORD id;
};

struct ResourceEntry {
    ResourceName type;
    ResourceName name;
    WORD language;     // LANGID; 0 is neutral
    const void* data;  // never null; read-only, 4-byte aligned
    DWORD size;
};

struct ResourceTable {
    const ResourceEntry* entries;
    size_t count;
};

// Attaches a table to the program (moduleName null) or to the built-in module of that name
// (Modules.h). Tables must live until the process ends; several tables may belong to one module.
void RegisterModuleResources(const char* moduleName, const ResourceTable& table);

}  // namespace korvelin

#define KORVELIN_RESOURCES_CONCAT2(a, b) a##b
#define KORVELIN_RESOURCES_CONCAT(a, b) KORVELIN_RESOURCES_CONCAT2(a, b)
// Registers `table` (a korvelin::ResourceTable) as resources of the program during static
// initialisation.
#define KORVELIN_PROGRAM_RESOURCES(table)                                                          \
    [[maybe_unused]] static const bool KORVELIN_RESOURCES_CONCAT(korvelinResourcesRegistered_, __LINE__) = [] {   \
        ::korvelin::RegisterModuleResources(nullptr, table);                                       \
        return true;                                                                               \
    }()
