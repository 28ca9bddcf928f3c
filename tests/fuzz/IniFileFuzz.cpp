// Any bytes read as an INI file: nothing crashes, an unchanged document gives back its bytes, and an
// edit is read back while the rest stays.
#include "win32/kernel/IniFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    korvelin::IniDocument doc = korvelin::IniDocument::Parse(bytes);
    if (doc.Serialize() != bytes)
        std::abort();
    for (const std::string& section : doc.SectionNames())
        for (const std::string& key : doc.KeyNames(section))
            if (!doc.Find(section, key))
                std::abort();

    doc.Set("Fuzz", "Key", "value");
    korvelin::IniDocument again = korvelin::IniDocument::Parse(doc.Serialize());
    const std::string* v = again.Find("fuzz", "KEY");
    if (!v || *v != "value")
        std::abort();
    again.DeleteKey("Fuzz", "Key");
    if (again.Find("Fuzz", "Key"))
        std::abort();
    again.DeleteSection("Fuzz");
    return 0;
}
