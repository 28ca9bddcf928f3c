/*
 * Finds resources in the tables registered for a module and hands out their data in place. A
 * caller's name or type becomes a Query, FindResourceA matches it against the entries, and the
 * HRSRC it answers is the address of the ResourceEntry itself. LoadResource and SizeofResource
 * therefore check through entryOf that this address lies in one of the module's tables before they
 * read it. LoadStringA runs the whole chain and converts one string of a block to code page 1252.
 */
#include "win32/kernel/Resources.h"

#include "win32/kernel/CodePage.h"
#include "win32/kernel/LastError.h"
#include "win32/kernel/Modules.h"
#include "win32/kernel/ResourceFormats.h"
#include "win32/kernel/ResourceTable.h"

#include <functional>
#include <new>
#include <string>
#include <vector>

namespace {

using korvelin::ResourceEntry;
using korvelin::ResourceName;
using korvelin::ResourceTable;

// A type or name as the caller gave it.
struct Query {
    bool isId = false;
    WORD id = 0;
    const char* name = nullptr;
};

// A text after '#' that is not a plain number up to 65535 stays a string: "#70000" ends the loop
// with 70000 and "#12x" ends it at the 'x', so both are looked up by name.
Query makeQuery(LPCSTR s)
{
    Query q;
    if (IS_INTRESOURCE(s)) {
        q.isId = true;
        q.id = LOWORD(reinterpret_cast<ULONG_PTR>(s));
        return q;
    }
    // "#123" names the integer 123.
    if (s[0] == '#' && s[1]) {
        unsigned long v = 0;
        const char* p = s + 1;
        while (*p >= '0' && *p <= '9' && v <= 0xFFFF)
            v = v * 10 + static_cast<unsigned long>(*p++ - '0');
        if (!*p && v <= 0xFFFF) {
            q.isId = true;
            q.id = static_cast<WORD>(v);
            return q;
        }
    }
    q.name = s;
    return q;
}

bool equalNoCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
        if (korvelin::Cp1252Upper(static_cast<unsigned char>(*a)) != korvelin::Cp1252Upper(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

// Integers and strings do not match each other: an entry stored under the string "12" is found
// neither by the integer 12 nor by "#12".
bool matches(const ResourceName& n, const Query& q)
{
    if (q.isId)
        return !n.name && n.id == q.id;
    return n.name && equalNoCase(n.name, q.name);
}

// The lookups read the module's tables where they are: a resource is found without memory.
const ResourceEntry* entryOf(HMODULE module, HRSRC resource)
{
    struct Search {
        const ResourceEntry* entry;
        bool owned;
    } search{reinterpret_cast<const ResourceEntry*>(resource), false};
    const auto owns = [](const ResourceTable& t, void* context) {
        auto* s = static_cast<Search*>(context);
        std::less<const ResourceEntry*> before;
        // std::less orders pointers into unrelated arrays, which the built-in < does not promise.
        // The end is exclusive, so a table with count 0 owns nothing.
        s->owned = !before(s->entry, t.entries) && before(s->entry, t.entries + t.count);
        return s->owned;
    };
    if (!korvelin::VisitModuleResourceTables(module, owns, &search) || !resource || !search.owned) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return search.entry;
}

}  // namespace

HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type)
{
    struct Search {
        Query type;
        Query name;
        bool typeFound;
        const ResourceEntry* found;  // the first of another language
        const ResourceEntry* neutral;
    } search{makeQuery(type), makeQuery(name), false, nullptr, nullptr};
    const auto find = [](const ResourceTable& t, void* context) {
        auto* s = static_cast<Search*>(context);
        for (size_t i = 0; i < t.count; ++i) {
            const ResourceEntry& e = t.entries[i];
            if (!matches(e.type, s->type))
                continue;
            // Noted even where the name differs, so that a miss can tell an unknown name from an
            // unknown type.
            s->typeFound = true;
            if (!matches(e.name, s->name))
                continue;
            // A neutral entry ends the search at once. Another language is only kept as the first
            // one seen, since a neutral entry may still follow.
            if (e.language == LANG_NEUTRAL) {
                s->neutral = &e;
                return true;
            }
            if (!s->found)
                s->found = &e;
        }
        return false;
    };
    if (!korvelin::VisitModuleResourceTables(module, find, &search)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    const ResourceEntry* found = search.neutral ? search.neutral : search.found;
    if (!found)
        SetLastError(search.typeFound ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return reinterpret_cast<HRSRC>(const_cast<ResourceEntry*>(found));
}

HGLOBAL LoadResource(HMODULE module, HRSRC resource)
{
    const ResourceEntry* e = entryOf(module, resource);
    return e ? const_cast<void*>(e->data) : nullptr;
}

LPVOID LockResource(HGLOBAL data)
{
    return data;
}

DWORD SizeofResource(HMODULE module, HRSRC resource)
{
    const ResourceEntry* e = entryOf(module, resource);
    return e ? e->size : 0;
}

BOOL FreeResource(HGLOBAL)
{
    return FALSE;
}

int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int bufferMax)
{
    if (!buffer || bufferMax <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    buffer[0] = 0;
    if (id > 0xFFFF) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    // Id 37 lies in block (37 >> 4) + 1 = 3, at index 37 & 15 = 5.
    HRSRC block = FindResourceA(instance, MAKEINTRESOURCEA((id >> 4) + 1), RT_STRING);
    if (!block)
        return 0;
    const void* data = LockResource(LoadResource(instance, block));
    std::u16string text;
    try {
        if (!data || !korvelin::ReadStringFromBlock(data, SizeofResource(instance, block), id & 15, text))
            return 0;
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    int n = 0;
    for (char16_t c : text) {
        // One place is kept for the terminator: with bufferMax 1 nothing is copied and the answer
        // is 0.
        if (n == bufferMax - 1)
            break;
        // Surrogates are caught before the conversion, so a character stored as a pair becomes two
        // '?'.
        int b = (c >= 0xD800 && c <= 0xDFFF) ? -1 : korvelin::UnicodeToCp1252(c);
        buffer[n++] = b < 0 ? '?' : static_cast<char>(b);
    }
    buffer[n] = 0;
    return n;
}
