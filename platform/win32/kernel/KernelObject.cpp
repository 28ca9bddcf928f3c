#include "win32/kernel/KernelObject.h"

#include "win32/kernel/LastError.h"

#include <mutex>
#include <unordered_map>

namespace korvelin {

namespace {

struct HandleTable {
    std::mutex lock;
    std::unordered_map<uintptr_t, KernelObject*> objects;
    uintptr_t next = 0x100;
};

HandleTable& table()
{
    static HandleTable* t = new HandleTable;  // never destroyed: threads may close handles at exit
    return *t;
}

}  // namespace

void SetLastErrorInvalidHandle() { SetLastError(ERROR_INVALID_HANDLE); }

HANDLE InsertHandle(KernelObject* object)
{
    HandleTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    uintptr_t value = t.next;
    // The table's reference is taken once the entry stands (inserting may run out of memory).
    t.objects.emplace(value, object);
    t.next += 4;
    object->AddRef();
    return reinterpret_cast<HANDLE>(value);
}

Ref<KernelObject> LookupHandle(HANDLE handle)
{
    HandleTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
    if (it == t.objects.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return Ref<KernelObject>();
    }
    return Ref<KernelObject>(it->second);
}

bool RemoveHandle(HANDLE handle, bool (*accept)(KernelObject*))
{
    HandleTable& t = table();
    KernelObject* object = nullptr;
    {
        std::lock_guard<std::mutex> guard(t.lock);
        auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
        if (it != t.objects.end() && (!accept || accept(it->second))) {
            object = it->second;
            t.objects.erase(it);
        }
    }
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    object->Release();  // outside the table lock: a destructor may close other handles
    return true;
}

}  // namespace korvelin

BOOL CloseHandle(HANDLE object) { return korvelin::RemoveHandle(object) ? TRUE : FALSE; }
