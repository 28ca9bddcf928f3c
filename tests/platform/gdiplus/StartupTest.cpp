#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace Gdiplus;

TEST(Startup, CountsTokensAndRefusesObjectsWhileStopped)
{
    GdiplusStartupInput input;
    ULONG_PTR second = 0;
    ASSERT_EQ(GdiplusStartup(&second, &input, nullptr), Ok);
    EXPECT_NE(second, testsupport::StartupToken());

    // Ending one of two start-ups leaves the layer working.
    GdiplusShutdown(testsupport::StartupToken());
    {
        Bitmap b(4, 4);
        EXPECT_EQ(b.GetLastStatus(), Ok);
    }
    GdiplusShutdown(second);
    GdiplusShutdown(second);  // an ended token is ignored
    {
        Bitmap b(4, 4);
        EXPECT_EQ(b.GetLastStatus(), GdiplusNotInitialized);
        EXPECT_EQ(b.GetWidth(), 0u);
        UINT count = 0, size = 0;
        EXPECT_EQ(GetImageEncodersSize(&count, &size), GdiplusNotInitialized);
    }
    ASSERT_EQ(GdiplusStartup(&testsupport::StartupToken(), &input, nullptr), Ok);
    Bitmap b(4, 4);
    EXPECT_EQ(b.GetLastStatus(), Ok);
}

TEST(Startup, ChecksItsInput)
{
    ULONG_PTR token = 0;
    GdiplusStartupInput input;
    input.GdiplusVersion = 2;
    EXPECT_EQ(GdiplusStartup(&token, &input, nullptr), UnsupportedGdiplusVersion);
    EXPECT_EQ(GdiplusStartup(nullptr, &input, nullptr), InvalidParameter);

    // Without the background thread the caller must take the notification hooks.
    GdiplusStartupInput quiet(nullptr, TRUE);
    EXPECT_EQ(GdiplusStartup(&token, &quiet, nullptr), InvalidParameter);
    GdiplusStartupOutput output{};
    ASSERT_EQ(GdiplusStartup(&token, &quiet, &output), Ok);
    ASSERT_NE(output.NotificationHook, nullptr);
    ULONG_PTR hookToken = 0;
    EXPECT_EQ(output.NotificationHook(&hookToken), Ok);
    output.NotificationUnhook(hookToken);
    GdiplusShutdown(token);
}

TEST(Startup, LastStatusHoldsTheLatestFailureUntilRead)
{
    Bitmap b(4, 4);
    Color c;
    EXPECT_EQ(b.GetPixel(9, 9, &c), InvalidParameter);
    EXPECT_EQ(b.GetPixel(0, 0, &c), Ok);  // a success does not clear it
    EXPECT_EQ(b.GetLastStatus(), InvalidParameter);
    EXPECT_EQ(b.GetLastStatus(), Ok);
}
