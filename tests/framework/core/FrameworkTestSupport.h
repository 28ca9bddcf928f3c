// The framework core's test application, a headless display and helpers for tests that need the
// program in a folder of its own.
#pragma once

#include "framework/core/CAFWinApp.h"
#include "platform/win32/kernel/TempFolder.h"
#include "win32/backend/headless/HeadlessBackend.h"
#include "win32/kernel/ResourceTable.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace fwtest {

// A framework application whose message boxes are recorded (and answered) instead of shown.
class CTestApp : public CAFWinAppImpl {
public:
    CTestApp() : CAFWinAppImpl("FrameworkTest") {}

    CString GetProductName() override { return "Framework test"; }
    const GUID* const* GetAcceptedProducerIds() override;
    int DoMessageBox(LPCSTR lpszPrompt, UINT nType, UINT nIDPrompt) override;
    bool IsFeatureEnabled(const UINT& id) override { return features.count(id) != 0 || CAFWinAppImpl::IsFeatureEnabled(id); }

    struct Box {
        std::string text;
        UINT type;
    };
    std::vector<Box> boxes;
    int answer = IDOK;
    std::set<UINT> features;
};

// A headless display for the test's windows; windows left over are destroyed afterwards.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::shared_ptr<korvelin::headless::HeadlessBackend> backend;
};

// Dispatches what is in the thread's queue without waiting.
void Pump();

// Tests named InstalledCopy.* run only in a copy of this program that RunInstalledCopy placed in
// a folder of its own (as files beside the executable are what they are about).
bool IsInstalledCopy();
// Copies this program into `folder` and runs the InstalledCopy tests there; answers the copy's
// exit status.
int RunInstalledCopy(const TempFolder& folder, const std::string& filter);

// A module of the given file name (LoadLibraryA finds it in any folder) holding `entries`.
// Entries and their data must live until the process ends.
void RegisterTestModule(const char* name, const std::vector<korvelin::ResourceEntry>& entries);

// A feature table as the resources carry it: the marker bytes and the zlib stream of version 1,
// the buffer size, the records and their checksum (spoiled on request).
std::vector<uint8_t> MakeFeatureTable(const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& records,
                                      bool goodChecksum = true);
// A "Z" record body: highest index, then {index, value} items.
std::vector<uint8_t> ValuesRecord(uint32_t highest, const std::vector<std::pair<uint32_t, uint32_t>>& values);

}  // namespace fwtest
