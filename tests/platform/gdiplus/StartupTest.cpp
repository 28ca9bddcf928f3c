#include "TestSupport.h"

#include "support/FailingNew.h"

#include <gtest/gtest.h>

#include <new>
#include <vector>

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

// A start that memory runs short for answers OutOfMemory and hands out no token; the next start
// succeeds, and every token handed out ends its start.
TEST(Startup, AStartThatMemoryRunsShortForHandsOutNoToken)
{
    GdiplusStartupInput input;
    std::vector<ULONG_PTR> tokens;
    tokens.reserve(64);
    bool refusedOne = false;
    // The starts' list grows now and then: the start that needs it to grow is refused.
    while (!refusedOne && tokens.size() < 60) {
        ULONG_PTR token = 0;
        Status status = Ok;
        uint64_t refused = 0;
        {
            const testsupport::FailNthAllocation fail(1, false, testsupport::CountedThreads::Calling);
            try {
                status = GdiplusStartup(&token, &input, nullptr);
            } catch (const std::bad_alloc&) {
                ADD_FAILURE() << "std::bad_alloc thrown through GdiplusStartup";
            }
            refused = fail.Refused();
        }
        if (refused) {
            refusedOne = true;
            EXPECT_EQ(status, OutOfMemory);
            EXPECT_EQ(token, 0u);
            ASSERT_EQ(GdiplusStartup(&token, &input, nullptr), Ok);
        } else {
            ASSERT_EQ(status, Ok);
        }
        ASSERT_NE(token, 0u);
        tokens.push_back(token);
    }
    EXPECT_TRUE(refusedOne);
    for (ULONG_PTR token : tokens)
        GdiplusShutdown(token);
    // The test's own start still holds the layer.
    Bitmap b(4, 4);
    EXPECT_EQ(b.GetLastStatus(), Ok);
}
