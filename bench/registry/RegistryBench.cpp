// The registry's store with many sibling keys (a program that stores one key per document, per
// view or per recent file): reading the store file, and setting one value in it through the
// registry's calls (the store locked, read again and written whole). Reading takes time in
// proportion to the store's size: compare the per-key times of Parse/1000 and Parse/40000.
#include "win32/kernel/Registry.h"
#include "win32/kernel/RegistryStore.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// A store of `keys` keys below one parent, each with a string and a number.
std::string storeText(int keys)
{
    std::string text;
    char line[160];
    for (int i = 0; i < keys; ++i) {
        std::snprintf(line, sizeof line,
                      "[HKEY_CURRENT_USER\\Software\\Korvelin\\Documents\\Document %07d]\n"
                      "\"Path\"=\"C:\\\\Projekte\\\\Haus %07d.qrb\"\n\"View\"=dword:%08x\n\n",
                      i, i, static_cast<unsigned>(i));
        text += line;
    }
    return text;
}

void Parse(benchmark::State& state)
{
    const std::string text = storeText(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        korvelin::RegistryStore store = korvelin::RegistryStore::Parse(text);
        benchmark::DoNotOptimize(store);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(Parse)->Arg(1000)->Arg(10000)->Arg(40000)->Arg(100000)->Arg(200000)->Arg(400000)->Unit(benchmark::kMillisecond);

// One value set in a store of that many keys, in a folder of its own.
void SetValue(benchmark::State& state)
{
    const std::filesystem::path home = std::filesystem::temp_directory_path() / "korvelin-bench-registry";
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home / "korvelin");
    std::ofstream(home / "korvelin" / "registry.reg", std::ios::binary) << storeText(static_cast<int>(state.range(0)));
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Korvelin\\Documents\\Document 0000007", 0, KEY_ALL_ACCESS, &key) !=
        ERROR_SUCCESS) {
        state.SkipWithError("the store's key is not there");
        return;
    }
    DWORD view = 0;
    for (auto _ : state) {
        ++view;
        if (RegSetValueExA(key, "View", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&view), sizeof view) != ERROR_SUCCESS)
            state.SkipWithError("the value was not set");
    }
    RegCloseKey(key);
    std::filesystem::remove_all(home);
}
BENCHMARK(SetValue)->Arg(1000)->Arg(40000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
