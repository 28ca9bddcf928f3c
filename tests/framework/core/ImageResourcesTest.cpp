/*
 * Checks how bitmaps are fetched from image resources, either as copies that the caller deletes or
 * as one cached bitmap that callers share. GetImageResource and AFGetImage give out copies;
 * LoadImageBitmap with true as its last argument and GetSharedImage give out the cached one, which
 * the tests leave alone. GDI+ runs from SetUp to TearDown, since no bitmap can be created or
 * deleted without it.
 */
#include "FrameworkTestSupport.h"

#include "framework/core/ImageResources.h"
#include "gdiplus/Gdiplus.h"
#include "win32/kernel/Modules.h"

using namespace fwtest;

namespace {

class ImageResourcesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Gdiplus::GdiplusStartupInput input;
        ASSERT_EQ(Gdiplus::Ok, Gdiplus::GdiplusStartup(&token, &input, nullptr));
    }
    void TearDown() override
    {
        // The cached bitmaps are GDI+ objects, so the cache has to be emptied while GDI+ still
        // runs. The token from SetUp is then what GdiplusShutdown needs.
        ClearImageCache();
        Gdiplus::GdiplusShutdown(token);
    }
    ULONG_PTR token = 0;
};

}  // namespace

TEST_F(ImageResourcesTest, CopiesForCallersAndOneSharedBitmap)
{
    Gdiplus::Bitmap* first = GetImageResource(100);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(6u, first->GetWidth());
    EXPECT_EQ(5u, first->GetHeight());
    Gdiplus::Bitmap* second = GetImageResource(100);
    ASSERT_NE(nullptr, second);
    EXPECT_NE(first, second);
    Gdiplus::Color a;
    Gdiplus::Color b;
    // Different pointers alone would not show that both copies hold the same picture, so one pixel
    // inside the 6 by 5 image is compared too.
    first->GetPixel(2, 3, &a);
    second->GetPixel(2, 3, &b);
    EXPECT_EQ(a.GetValue(), b.GetValue());
    Gdiplus::Bitmap* shared = LoadImageBitmap(100, nullptr, true);
    ASSERT_NE(nullptr, shared);
    EXPECT_NE(first, shared);
    EXPECT_EQ(shared, LoadImageBitmap(100, nullptr, true));
    delete first;
    delete second;
}

TEST_F(ImageResourcesTest, ResourceKindsAndFailures)
{
    Gdiplus::Bitmap* typed = GetImageResource(102);
    ASSERT_NE(nullptr, typed) << "an image of the numeric type 23";
    delete typed;
    EXPECT_EQ(nullptr, GetImageResource(0));
    EXPECT_EQ(nullptr, GetImageResource(999));
    EXPECT_EQ(nullptr, GetImageResource(103)) << "does not decode";
    // The shared path has to report the failed decoding as well, with a null pointer like the
    // copying path.
    EXPECT_EQ(nullptr, LoadImageBitmap(103, nullptr, true));
}

TEST_F(ImageResourcesTest, ImageModuleFirstThenTheProgram)
{
    // The module is registered without any resources, so image 101 cannot come from it and the
    // search has to go on to the program.
    RegisterTestModule("test_framework_coreRes.DLL", {});
    HMODULE images = ::LoadLibraryA("test_framework_coreRes.DLL");
    ASSERT_NE(nullptr, images);
    CTestApp app;
    app.m_imageModule = images;
    Gdiplus::Bitmap* shared = app.GetSharedImage(101);
    ASSERT_NE(nullptr, shared) << "the program's image serves";
    EXPECT_EQ(4u, shared->GetWidth());
    EXPECT_EQ(shared, LoadImageBitmap(101, images, true)) << "cached under the image module";
    Gdiplus::Bitmap* programs = LoadImageBitmap(101, nullptr, true);
    EXPECT_NE(shared, programs) << "the program's own entry is another";
    // AFGetImage gives out a bitmap of the caller's own, which is why this one is deleted and the
    // two cached ones are not.
    Gdiplus::Bitmap* own = AFGetImage(101);
    ASSERT_NE(nullptr, own);
    EXPECT_NE(shared, own);
    delete own;
}
