// File thumbnails from the desktop's thumbnail cache, through the shell folder of the file.
#include "shell/ShellFolder.h"

#include "platform/win32/kernel/TempFolder.h"
#include "support/CachedThumbnail.h"
#include "win32/gdi/Gdi.h"
#include "win32/kernel/CodePage.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// The bytes of tile.png are handed on with `uri` and `mtime`, so the caller decides which file and
// which state of it the picture claims to belong to.
std::string thumbnailPng(const std::string& uri, long long mtime)
{
    std::ifstream in(std::string(KORVELIN_TEST_DATA) + "/framework/toolbars/tile.png", std::ios::binary);
    return testsupport::CachedThumbnailPng(std::string((std::istreambuf_iterator<char>(in)), {}), uri, mtime);
}

// The size of the thumbnail the shell extracts for a file into a box, or 0 x 0 without one.
SIZE extract(const std::string& windowsPath, SIZE box)
{
    PIDLIST_ABSOLUTE list = nullptr;
    const std::wstring wide = korvelin::AnsiToWide(windowsPath);
    // A path that does not parse ends here with 0 x 0, before there is a list to free.
    if (FAILED(SHParseDisplayName(wide.c_str(), nullptr, &list, 0, nullptr))) return SIZE{0, 0};
    IShellFolder* folder = nullptr;
    PCUITEMID_CHILD child = nullptr;
    SIZE result{0, 0};
    if (SUCCEEDED(SHBindToParent(list, IID_IShellFolder, reinterpret_cast<void**>(&folder), &child))) {
        IExtractImage* extractor = nullptr;
        if (SUCCEEDED(folder->GetUIObjectOf(nullptr, 1, &child, IID_IExtractImage, nullptr, reinterpret_cast<void**>(&extractor)))) {
            DWORD priority = IEIT_PRIORITY_MAX, flags = IEIFLAG_ORIGSIZE;
            WCHAR location[260];
            HBITMAP bitmap = nullptr;
            // GetLocation comes first because it is the call that gives the extractor the box and
            // the colour depth; Extract then works from them.
            if (extractor->GetLocation(location, 260, &priority, &box, 24, &flags) == S_OK && SUCCEEDED(extractor->Extract(&bitmap))) {
                BITMAP info{};
                // The size is read before the bitmap is deleted; an extracted bitmap belongs to
                // the caller.
                GetObjectA(bitmap, sizeof info, &info);
                result = SIZE{info.bmWidth, info.bmHeight};
                DeleteObject(bitmap);
            }
            extractor->Release();
        }
        folder->Release();
    }
    // `child` points into `list`, so the list is freed only after the last use of the child.
    ILFree(list);
    return result;
}

}  // namespace

TEST(Thumbnails, CacheNamesAreTheMd5OfTheFileUri)
{
    EXPECT_EQ(korvelin::shell::ThumbnailName("/home/jens/photos/me.png"), "c6ee772d9e49320e97ec29a7eb5b1697.png");
}

TEST(Thumbnails, OnlyACurrentThumbnailOfTheFileIsExtracted)
{
    TempFolder folder;
    folder.write("plan.pdf", "%PDF-1.4");
    // Links are resolved because the path text goes into both the cache name and the URI; another
    // spelling of the same file would give another name.
    const std::string host = std::filesystem::canonical(folder.host("plan.pdf")).string();
    struct stat info{};
    ASSERT_EQ(::stat(host.c_str(), &info), 0);
    const std::string cache = folder.host("cache");
    const char* saved = std::getenv("XDG_CACHE_HOME");
    // Copied, since setenv may invalidate the pointer from getenv; `saved` itself is later only
    // tested for null.
    const std::string savedValue = saved ? saved : "";
    ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);

    EXPECT_EQ(extract(folder.win("plan.pdf"), SIZE{100, 100}).cx, 0) << "nothing cached";
    const std::string uri = "file://" + host;
    folder.write("cache/thumbnails/normal/" + korvelin::shell::ThumbnailName(host), thumbnailPng(uri, info.st_mtime));
    // 27 x 40 scaled into 100 x 100, keeping its aspect ratio.
    const SIZE got = extract(folder.win("plan.pdf"), SIZE{100, 100});
    // The height decides the scale: 100 / 40 = 2.5, and 27 * 2.5 = 67.5 is rounded up to 68.
    EXPECT_EQ(got.cx, 68);
    EXPECT_EQ(got.cy, 100);
    // A thumbnail of an older state of the file does not count.
    folder.write("cache/thumbnails/normal/" + korvelin::shell::ThumbnailName(host), thumbnailPng(uri, info.st_mtime - 5));
    // The name and URI are the same as before, so the stamp five seconds off is what rules the
    // picture out.
    EXPECT_EQ(extract(folder.win("plan.pdf"), SIZE{100, 100}).cx, 0);
    // Nor does a missing file.
    PIDLIST_ABSOLUTE list = nullptr;
    EXPECT_EQ(SHParseDisplayName(korvelin::AnsiToWide(folder.win("fehlt.pdf")).c_str(), nullptr, &list, 0, nullptr), E_INVALIDARG);

    // The one ASSERT stands before the variable is changed, so a failed check does not skip this
    // restore.
    if (saved) ::setenv("XDG_CACHE_HOME", savedValue.c_str(), 1);
    else ::unsetenv("XDG_CACHE_HOME");
}
