// GDI+ runs for the whole test program, and windows live on the headless backend.
#include "gdiplus/GdiplusStartup.h"
#include "win32/backend/headless/HeadlessBackend.h"

#include <gtest/gtest.h>

namespace {

class ClientEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        korvelin::headless::Install();
        Gdiplus::GdiplusStartupInput input;
        ASSERT_EQ(Gdiplus::GdiplusStartup(&m_token, &input, nullptr), Gdiplus::Ok);
    }
    void TearDown() override { Gdiplus::GdiplusShutdown(m_token); }

private:
    ULONG_PTR m_token = 0;
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new ClientEnvironment);

}  // namespace
