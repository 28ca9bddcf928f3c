// libFuzzer entry for the feature overlay reader and the shell-link reader: any bytes are taken
// or refused without reading past them, and an overlay only ever clears bits of the program's
// table (loaded afresh before each input).
#include "FuzzFolder.h"
#include "framework/core/FeatureManager.h"
#include "framework/core/ShellLinks.h"
#include "win32/kernel/PathResolve.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The overlay's toolbar and menu files and the link go to a folder in memory.
    static const fuzzfolder::Folder folder;
    const std::vector<uint8_t> bytes(data, data + size);
    CABFeatureManagerInterface* features = GetFeatureManager();
    features->LoadTable(nullptr, nullptr);
    constexpr uint32_t kValues = 256;
    uint32_t before[kValues];
    for (uint32_t i = 0; i < kValues; ++i)
        before[i] = features->GetFeatureValue(i);
    CString toolbar;
    CString menu;
    features->ApplyOverlay(bytes.data(), static_cast<uint32_t>(bytes.size()), toolbar, menu);
    for (uint32_t i = 0; i < kValues; ++i)
        if ((features->GetFeatureValue(i) & ~before[i]) != 0) __builtin_trap();
    for (const CString& file : {toolbar, menu})
        if (!file.IsEmpty()) std::filesystem::remove(korvelin::HostPathOf(static_cast<LPCSTR>(file)));

    static const std::string link = folder.path() + "/fuzz.lnk";
    if (FILE* f = std::fopen(link.c_str(), "wb")) {
        if (!bytes.empty())
            std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        char target[260];
        ResolveShortcut(korvelin::WindowsPathOf(link).c_str(), target, sizeof target);
        std::filesystem::remove(link);
    }
    return 0;
}
