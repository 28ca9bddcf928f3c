// Any bytes read as the registry store: nothing crashes, and writing what was read and reading it
// again gives the same store (readable values and kept lines alike).
#include "win32/kernel/RegistryStore.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    korvelin::RegistryStore store = korvelin::RegistryStore::Parse(bytes);
    const std::string once = store.Serialize();
    const std::string twice = korvelin::RegistryStore::Parse(once).Serialize();
    if (once != twice)
        std::abort();
    store.Root(0).Child("Fuzz").SetValue("", 1, std::string("v\0", 2));
    korvelin::RegistryStore again = korvelin::RegistryStore::Parse(store.Serialize());
    const korvelin::RegistryKey* key = again.Find(0, {"fuzz"});
    const korvelin::RegistryValue* value = key ? key->FindValue("") : nullptr;
    if (!value || value->data != std::string("v\0", 2))
        std::abort();
    return 0;
}
