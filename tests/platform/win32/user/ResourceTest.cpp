/*
 * Loads menus, accelerators, icons and cursors from the test program's own resources through the
 * Win32 calls and checks what arrives. Icon and cursor tests turn each handle into plain ARGB
 * pixels with pictureOf and compare single points, chosen so that the colour tells which stored
 * picture was used. The last test hands damaged icon bytes straight to CreateIconFromResourceEx.
 */
#include "UserTestSupport.h"

#include "data/rc/user/user_ids.h"
#include "win32/kernel/LastError.h"
#include "win32/kernel/Modules.h"

using namespace testsupport;

namespace {

class ResourceTest : public UserTest {};

// Pixels lie row by row as 0xAARRGGBB, so at(3, 28) in a picture 32 wide reads argb[28 * 32 + 3] =
// argb[899]. The point must lie inside the picture, as at() does not check it.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> argb;
    POINT hot{0, 0};
    uint32_t at(int x, int y) const { return argb[static_cast<size_t>(y) * width + x]; }
};

Picture pictureOf(HICON icon)
{
    Picture p;
    EXPECT_TRUE(korvelin::gdi::GetIconArgb(icon, p.width, p.height, p.argb, p.hot));
    return p;
}

TEST_F(ResourceTest, MenusAndAcceleratorsByName)
{
    HMENU menu = LoadMenuA(nullptr, MAKEINTRESOURCEA(IDR_MENU));
    ASSERT_TRUE(menu);
    HMENU file = GetSubMenu(menu, 0);
    ASSERT_EQ(GetMenuItemCount(file), 3);
    char text[64];
    GetMenuStringA(file, ID_OPEN, text, sizeof text, MF_BYCOMMAND);
    // 0xD6 is the capital O umlaut in Windows-1252, so this also covers the conversion of resource
    // text to the ANSI code page.
    EXPECT_STREQ(text, "\xD6" "&ffnen...\tStrg+O");
    EXPECT_TRUE(GetMenuState(file, 1, MF_BYPOSITION) & MF_SEPARATOR);
    EXPECT_TRUE(GetMenuState(file, ID_QUIT, MF_BYCOMMAND) & MF_GRAYED);
    DestroyMenu(menu);
    EXPECT_FALSE(LoadMenuA(nullptr, MAKEINTRESOURCEA(999)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));

    HACCEL keys = LoadAcceleratorsA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDR_KEYS));
    ASSERT_TRUE(keys);
    ACCEL entry{};
    ASSERT_EQ(CopyAcceleratorTableA(keys, &entry, 1), 1);
    // Compared whole rather than by bits: the end-of-table flag 0x80 that a resource's last entry
    // carries must not show up here.
    EXPECT_EQ(entry.fVirt, FVIRTKEY | FCONTROL);
    EXPECT_EQ(entry.key, 'O');
    EXPECT_EQ(entry.cmd, ID_OPEN);
    DestroyAcceleratorTable(keys);
}

TEST_F(ResourceTest, IconsPickTheNearestPictureAndScale)
{
    HINSTANCE module = GetModuleHandleA(nullptr);
    // A shared icon belongs to the system, so the test does not destroy it, unlike those
    // LoadImageA makes below without LR_SHARED.
    HICON big = LoadIconA(module, MAKEINTRESOURCEA(IDI_TWO));
    ASSERT_TRUE(big);
    EXPECT_EQ(LoadIconA(module, MAKEINTRESOURCEA(IDI_TWO)), big);  // shared
    Picture p = pictureOf(big);
    ASSERT_EQ(p.width, 32);
    EXPECT_EQ(p.at(3, 3), 0xFF0000FFu);
    EXPECT_EQ(p.at(3, 28), 0x800000FFu);  // alpha of its own, the mask is ignored

    // The 4-bit picture: its mask makes the left half transparent.
    HICON small = static_cast<HICON>(LoadImageA(module, MAKEINTRESOURCEA(IDI_TWO), IMAGE_ICON, 16, 16, 0));
    ASSERT_TRUE(small);
    p = pictureOf(small);
    ASSERT_EQ(p.width, 16);
    // The shift leaves only the alpha; the colour under a masked pixel is not checked.
    EXPECT_EQ(p.at(2, 2) >> 24, 0u);
    EXPECT_EQ(p.at(12, 2), 0xFFFF0000u);
    DestroyIcon(small);
    // No picture of 24 pixels: the larger one is scaled down.
    HICON scaled = static_cast<HICON>(LoadImageA(module, MAKEINTRESOURCEA(IDI_TWO), IMAGE_ICON, 24, 24, 0));
    p = pictureOf(scaled);
    EXPECT_EQ(p.width, 24);
    // Blue is the colour of the 32-pixel picture; red would mean that the 16-pixel one had been
    // scaled up.
    EXPECT_EQ(p.at(12, 2), 0xFF0000FFu);
    DestroyIcon(scaled);

    HCURSOR cursor = LoadCursorA(module, MAKEINTRESOURCEA(IDC_POINTER));
    ASSERT_TRUE(cursor);
    p = pictureOf(cursor);
    EXPECT_EQ(p.hot.x, 5);
    EXPECT_EQ(p.hot.y, 7);
    EXPECT_EQ(p.at(20, 2), 0xFFFFFFFFu);
    EXPECT_EQ(p.at(2, 2), 0xFF000000u);
    EXPECT_EQ(p.at(2, 20) >> 24, 0u);

    // Missing names and kinds fail.
    EXPECT_FALSE(LoadIconA(module, MAKEINTRESOURCEA(999)));
    // The name exists, but as an icon: the lookup goes by kind as well as by name.
    EXPECT_FALSE(LoadImageA(module, MAKEINTRESOURCEA(IDI_TWO), IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE));
    EXPECT_FALSE(LoadImageA(module, MAKEINTRESOURCEA(IDI_TWO), IMAGE_BITMAP, 0, 0, 0));
}

TEST_F(ResourceTest, DamagedPicturesAreRefused)
{
    // A header that claims more rows than the data holds, and one of an unknown depth.
    BYTE dib[40 + 8] = {40, 0, 0, 0, 16, 0, 0, 0, 32, 0, 0, 0, 1, 0, 32, 0};
    // The height of 32 counts 16 colour rows and 16 mask rows. The colours alone need 16 * 16 * 4
    // = 1024 bytes, and only 8 follow the header.
    EXPECT_FALSE(CreateIconFromResourceEx(dib, sizeof dib, TRUE, 0x30000, 0, 0, 0));
    // Byte 14 is the low byte of the header's bit count.
    dib[14] = 7;
    EXPECT_FALSE(CreateIconFromResourceEx(dib, sizeof dib, TRUE, 0x30000, 0, 0, 0));
    // Ten bytes end inside the 40-byte header, before its bit count.
    EXPECT_FALSE(CreateIconFromResourceEx(dib, 10, TRUE, 0x30000, 0, 0, 0));
}

}  // namespace
