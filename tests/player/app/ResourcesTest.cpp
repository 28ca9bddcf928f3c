// The program's resources as the player and the framework find them: toolbar, pictures, sprites,
// strings, menu, accelerators and the manual.
#include "PlayerTestSupport.h"

#include "com/Stream.h"
#include "framework/core/ImageResources.h"
#include "framework/toolbars/AFToolbarDefinition.h"
#include "gdiplus/Gdiplus.h"
#include "player/app/CdlgAbout.h"
#include "resources/resource.h"
#include "win32/kernel/Resources.h"
#include "win32/user/Accelerators.h"
#include "win32/user/Menu.h"

#include <map>
#include <memory>
#include <set>

using namespace playertest;

namespace {

class Resources : public PlayerTest {};

// Windows virtual-key codes of F6 to F8, compared below with the key field of the accelerator
// entries.
constexpr int kF6 = 0x75, kF7 = 0x76, kF8 = 0x77;

// Looks the item up by position, not by command id, so that an entry that opens a submenu and has
// no id can be read too. At most 99 characters fit beside the closing zero.
std::string menuText(HMENU menu, int position)
{
    char text[100] = {};
    GetMenuStringA(menu, static_cast<UINT>(position), text, sizeof text, MF_BYPOSITION);
    return text;
}

// The length LoadStringA returns is dropped: a missing string and an empty one both come back as
// an empty std::string.
std::string stringResource(UINT id)
{
    char text[200] = {};
    LoadStringA(nullptr, id, text, sizeof text);
    return text;
}

}  // namespace

TEST_F(Resources, MainToolbarHasItsRecordsAndEveryPicture)
{
    AFToolbarDefinition d;
    // Fatal on failure, since everything below reads the definition this call fills.
    ASSERT_TRUE(AFLoadToolbarResource(IDR_MAINTOOLBAR, 0, d));
    EXPECT_EQ(14u, d.items.size());
    EXPECT_EQ(5u, d.separators.size());
    ASSERT_EQ(1u, d.controls.size());
    EXPECT_EQ(static_cast<UINT>(IDC_FLOORBOX), d.controls[0].id);
    // Left, top, right, bottom: a box 150 wide and 22 high.
    EXPECT_EQ(CRect(620, 3, 770, 25), CRect(d.controls[0].rect));
    EXPECT_EQ(1u, d.frameSets.size());
    EXPECT_EQ(1u, d.overlaySets.size());
    ASSERT_EQ(1u, d.backgrounds.size());
    EXPECT_TRUE(d.gradients.empty());
    EXPECT_TRUE(d.groups.empty());
    EXPECT_EQ(1, d.orientation);

    // Every picture the bar names exists with the size the layout expects.
    std::map<UINT, std::pair<int, int>> sizes;
    // The map is keyed by picture id, so a picture that several entries name is counted and loaded
    // once.
    for (const auto& item : d.items) {
        for (const auto& image : item.images)
            sizes[image.imageId] = {30, 25};
        // Bit 0 of the flags is set for the ID_ABOUT item alone.
        EXPECT_EQ(item.commandId == ID_ABOUT ? 1u : 0u, item.flags & 1u) << item.commandId;
    }
    for (const auto& separator : d.separators)
        sizes[separator.imageId] = {5, 22};
    for (UINT id : d.frameSets[0].imageIds)
        sizes[id] = {30, 25};
    for (const auto& overlay : d.overlaySets[0].images)
        sizes[overlay.imageId] = {1, 1};
    sizes[d.backgrounds[0].tileImageId] = {27, 82};
    sizes[d.backgrounds[0].startImageId] = {27, 74};
    sizes[d.backgrounds[0].endImageId] = {27, 82};
    // Counts distinct ids, so two entries that came to share a picture would lower it.
    EXPECT_EQ(52u, sizes.size());
    for (const auto& [id, size] : sizes) {
        std::unique_ptr<Gdiplus::Bitmap> image(GetImageResource(id));
        ASSERT_NE(nullptr, image) << id;
        EXPECT_EQ(static_cast<UINT>(size.first), image->GetWidth()) << id;
        EXPECT_EQ(static_cast<UINT>(size.second), image->GetHeight()) << id;
    }
    // A button and its greyed twin differ.
    std::unique_ptr<Gdiplus::Bitmap> icon(GetImageResource(IDI_TB_ROTATE));
    std::unique_ptr<Gdiplus::Bitmap> greyed(GetImageResource(IDI_TB_ROTATE_GREY));
    // Whole ARGB values are compared, so a change of alpha alone counts too. Of the 30 x 25 = 750
    // pixels more than 50 must differ.
    int differing = 0;
    for (UINT y = 0; y < 25; ++y)
        for (UINT x = 0; x < 30; ++x) {
            Gdiplus::Color a, b;
            icon->GetPixel(x, y, &a);
            greyed->GetPixel(x, y, &b);
            differing += a.GetValue() != b.GetValue();
        }
    EXPECT_GT(differing, 50);
}

TEST_F(Resources, FlareSpritesAreSoftSquares)
{
    // Takes the ids from the first ring to the last glow as one unbroken run: a gap in the
    // numbering fails the test.
    for (int id = IDT_FLARE_RING_FIRST; id <= IDT_FLARE_GLOW_LAST; ++id) {
        IStream* stream = OpenResourceStream("TexFile", MAKEINTRESOURCEA(id), nullptr);
        ASSERT_NE(nullptr, stream) << id;
        std::unique_ptr<Gdiplus::Bitmap> sprite(Gdiplus::Bitmap::FromStream(stream));
        // Released before the sprite is asserted, because a failing ASSERT leaves the test at once
        // and would keep this reference.
        stream->Release();
        ASSERT_NE(nullptr, sprite) << id;
        EXPECT_EQ(256u, sprite->GetWidth());
        EXPECT_EQ(256u, sprite->GetHeight());
        // Transparent at the corners, something visible inside.
        Gdiplus::Color corner, maximum;
        sprite->GetPixel(0, 0, &corner);
        EXPECT_EQ(0, corner.GetA()) << id;
        BYTE brightest = 0;
        // Every fourth pixel both ways is enough to find the peak alpha: 64 x 64 = 4096 samples
        // instead of 65536.
        for (UINT y = 0; y < 256; y += 4)
            for (UINT x = 0; x < 256; x += 4) {
                sprite->GetPixel(x, y, &maximum);
                brightest = std::max(brightest, maximum.GetA());
            }
        EXPECT_GT(brightest, 100) << id;
    }
}

TEST_F(Resources, StringsAreCodePage1252)
{
    EXPECT_EQ("Objekt betrachten (drehen)", stringResource(ID_MODE_ROTATE));
    // The literal is split after the escape because a hex escape takes in every hex digit that
    // follows: unsplit, the c of "cher" would belong to the number. The a and b below are hex
    // digits as well.
    EXPECT_EQ("D\xE4" "cher anzeigen", stringResource(ID_ROOFS));
    EXPECT_EQ("Gescho\xDF" "auswahl", stringResource(IDC_FLOORBOX));
    EXPECT_EQ("\xDC" "ber Korvelin 3D Player...", stringResource(ID_ABOUT));
    EXPECT_EQ("Ausschnitte", stringResource(ID_VIEWPOINTS));
    EXPECT_EQ("", stringResource(ID_FLOOR_NEXT));
}

TEST_F(Resources, ContextMenuAndKeys)
{
    HMENU menu = LoadMenuA(nullptr, MAKEINTRESOURCEA(IDR_CONTEXTMENU));
    ASSERT_NE(nullptr, menu);
    HMENU popup = GetSubMenu(menu, 0);
    ASSERT_NE(nullptr, popup);
    // GetMenuItemID answers 0xFFFFFFFF for an entry that opens a submenu and 0 for a separator.
    const UINT expected[] = {0xFFFFFFFF, 0, ID_STANDARD_LIGHT, ID_SHADOWS, ID_REFLECTIONS, ID_CLIPPLANE, 0,
                             ID_START_POSITION};
    ASSERT_EQ(8, GetMenuItemCount(popup));
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(expected[i], GetMenuItemID(popup, i)) << i;
    EXPECT_EQ("Bewegungsmodus", menuText(popup, 0));
    EXPECT_EQ("Clipebene", menuText(popup, 5));
    HMENU modes = GetSubMenu(popup, 0);
    ASSERT_EQ(3, GetMenuItemCount(modes));
    EXPECT_EQ(static_cast<UINT>(ID_MODE_WALK), GetMenuItemID(modes, 2));
    // Destroys the submenus with it, so popup and modes are invalid from here on.
    DestroyMenu(menu);

    HACCEL keys = LoadAcceleratorsA(nullptr, MAKEINTRESOURCEA(IDR_ACCELERATORS));
    ASSERT_NE(nullptr, keys);
    ACCEL entries[20] = {};
    // Room for 20 entries, so a table that has grown is reported with its larger count and not cut
    // to 11.
    ASSERT_EQ(11, CopyAcceleratorTableA(keys, entries, 20));
    // A set makes the order in the table irrelevant. A duplicate would shrink it below the 11
    // distinct entries wanted, and so still fail.
    std::set<std::tuple<int, int, int>> got;
    // The mask drops the other flag bits, so Ctrl, Alt and FNOINVERT are not compared.
    for (int i = 0; i < 11; ++i)
        got.insert({entries[i].fVirt & (FVIRTKEY | FSHIFT), entries[i].key, entries[i].cmd});
    // Entries without FVIRTKEY match a typed character, the others a key.
    const std::set<std::tuple<int, int, int>> want = {
        {FVIRTKEY, '1', ID_KEY_ROTATE},         {FVIRTKEY, '2', ID_KEY_PAN},
        {FVIRTKEY, '3', ID_KEY_WALK},           {0, '>', ID_FLOOR_NEXT},
        {0, '<', ID_FLOOR_PREVIOUS},            {FVIRTKEY | FSHIFT, VK_OEM_102, ID_FLOOR_NEXT},
        {FVIRTKEY, VK_OEM_102, ID_FLOOR_PREVIOUS}, {FVIRTKEY, VK_F1, ID_ABOUT},
        {FVIRTKEY, kF6, ID_FLOOR_SINGLE},     {FVIRTKEY, kF7, ID_FLOOR_ALL},
        {FVIRTKEY, kF8, ID_FLOOR_SET},
    };
    EXPECT_EQ(want, got);
    DestroyAcceleratorTable(keys);
}

TEST_F(Resources, ManualIsCompressedRtf)
{
    const std::string manual = CdlgAbout::LoadManual();
    ASSERT_GT(manual.size(), 10000u);
    // With position 0, rfind can match only at the very start, which makes this a test of the
    // prefix.
    EXPECT_EQ(0u, manual.rfind("{\\rtf1", 0));
    EXPECT_NE(std::string::npos, manual.find("\\pngblip"));
    // German text is written as code page 1252 escapes.
    EXPECT_NE(std::string::npos, manual.find("Geb\\'e4ude"));
    // Stored compressed: the resource is much smaller than the text.
    HRSRC resource = FindResourceA(nullptr, MAKEINTRESOURCEA(IDR_MANUAL), "BINARY");
    ASSERT_NE(nullptr, resource);
    // The stored size must be under half the text's: a manual of 12000 bytes needs a resource
    // below 6000.
    EXPECT_LT(SizeofResource(nullptr, resource) * 2, manual.size());
}
