/*
 * Pins down the binary layout of toolbar resources: 16-bit words are put together by hand, parsed
 * into an AFToolbarDefinition, and the resulting fields compared with what went in. The sequence
 * is a 16-word header, a background list, then typed records until the data ends; 32-bit values
 * take two words, the high one first. One test goes through the record kinds, while others vary
 * the background list, cut records short or feed raw bytes. Every test builds its own data, so
 * they do not depend on each other.
 */
#include "ToolbarWords.h"

#include "mfc/Geometry.h"

#include <gtest/gtest.h>

using tbtest::Words;

namespace {

TEST(ToolbarResourceFormat, HeaderFieldsAndHighWordFirst)
{
    Words w;
    // Exactly 16 words, the shortest input that parses. The first pair 0x0001, 0x0000 joins to
    // flags 0x10000, the last pair 0x0000, 0x0173 to featureId 0x173.
    w.Add({0x0001, 0x0000, 2124, 0x1FF, 0x280, 0x303, 500, 7, 4, 5, 6, 800, 0x8000, 0x0001, 0x0000, 0x0173});
    AFToolbarDefinition d;
    ASSERT_TRUE(w.Parse(d));
    EXPECT_EQ(0x10000u, d.flags);
    EXPECT_EQ(2124u, d.primaryFaceId);
    EXPECT_EQ(RGB(0xFF, 0x80, 0x03), d.colorA);  // only the low byte of each word
    EXPECT_EQ(500, d.primaryWeight);
    EXPECT_EQ(7u, d.secondaryFaceId);
    EXPECT_EQ(RGB(4, 5, 6), d.colorB);
    EXPECT_EQ(800, d.secondaryWeight);
    EXPECT_EQ(0x80000001u, d.modeMask);
    EXPECT_EQ(0x173u, d.featureId);
    EXPECT_EQ(0, d.orientation);
    EXPECT_TRUE(d.backgrounds.empty());
    EXPECT_TRUE(d.items.empty());
}

TEST(ToolbarResourceFormat, EveryRecordKind)
{
    Words w;
    // 0xFFFF in place of an image id selects the extended background form; version 1 and
    // orientation 1 follow it.
    w.Header(0x41, 0x3, 0).Add({0xFFFF, 1, 1});
    // An extended entry is five words: tile, start and end image, then the mode mask. The 0 added
    // next ends the list; without it the first item's type would be taken for another image id.
    w.Add({4000, 4001, 4002}).Dword(0x2);
    w.Add({0});
    // Full items of each type, a compact item of each type.
    w.Add({60005, 510, 16, 17});
    // One word holds the offset of one state's image, x in the low byte and y in the high byte: s
    // = 0 gives 0x0201, read back as x 1 and y 2.
    for (int s = 0; s < 8; ++s) w.Add({(s + 1) | ((s + 2) << 8)});
    // The eight image ids form a second block after the eight offsets; the two are not
    // interleaved.
    for (int s = 0; s < 8; ++s) w.Add({100 + s});
    // Position, text rectangle, text shift, hit rectangle, three 32-bit values and the feature bit
    // complete a full item of 38 words. Rectangles are stored with width and height but come out
    // as edges: 1, 2, 20, 10 becomes (1, 2, 21, 12).
    w.Add({210, 4, 1, 2, 20, 10, 0xFEFF, 3, 4, 5, 6}).Dword(0x1000006).Dword(0x5).Dword(0x20001).Add({0x0203});
    w.Item(60003, 511, 1, 2).Item(60002, 512, 1, 2).Item(60004, 513, 1, 2).Item(4, 514, 1, 2);
    // A compact item takes 23 words, with just three image ids in the order disabled, checked,
    // normal and no image offsets.
    w.Add({60001, 520, 7, 0, 4, 11, 12, 1, 1, 30, 8, 0x02FD, 0, 0, 0, 0}).Dword(0x2).Dword(0xF0).Dword(9).Add({0x1103});
    w.Add({60000, 521, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    w.Add({0, 522, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    // Slot with an end-anchored x, separators of the three kinds, gradient, frame and overlay sets.
    w.Add({1, 3001, 0x8000 | (1 << 8) | 4, 3, 150, 22}).Dword(0x4).Dword(12).Add({2});
    w.Separator(2, 4021, 100, 6).Separator(3, 4022, 110, 6, 5, 20).Separator(9, 0, 120, 6, 3, 22);
    // Direction, colour flags and four insets come before two 32-bit colours, so 0x80FF, 0x1020 is
    // one colour, and the mode mask closes the record.
    w.Add({5, 1, 2, 1, 2, 3, 4, 0x80FF, 0x1020, 0, 15}).Dword(0x8);
    // A group needs 18 words left, so it comes before the last records.
    w.Add({8, 2200}).Dword(0x1).Dword(0xFF102030).Add({2, 510, 511, 0});
    w.FrameSet(16, 4003).OverlaySet(16, 4011);
    AFToolbarDefinition d;
    ASSERT_TRUE(w.Parse(d));

    EXPECT_EQ(0x41u, d.flags);
    EXPECT_EQ(1, d.orientation);
    ASSERT_EQ(1u, d.backgrounds.size());
    EXPECT_EQ(4000u, d.backgrounds[0].tileImageId);
    EXPECT_EQ(4001u, d.backgrounds[0].startImageId);
    EXPECT_EQ(4002u, d.backgrounds[0].endImageId);
    EXPECT_EQ(0x2u, d.backgrounds[0].modeMask);

    ASSERT_EQ(8u, d.items.size());
    const AFToolbarItemDef& full = d.items[0];
    EXPECT_EQ(510u, full.commandId);
    EXPECT_EQ(16u, full.frameSetId);
    EXPECT_EQ(17u, full.overlaySetId);
    for (int s = 0; s < 8; ++s) {
        EXPECT_EQ(100u + s, full.images[s].imageId);
        EXPECT_EQ(s + 1, full.images[s].x);
        EXPECT_EQ(s + 2, full.images[s].y);
    }
    EXPECT_EQ(210, full.x);
    EXPECT_EQ(4, full.y);
    EXPECT_EQ(CRect(1, 2, 21, 12), CRect(full.textRect));
    // The shift word 0xFEFF splits into two signed bytes: the low 0xFF is -1 for x, the high 0xFE
    // is -2 for y.
    EXPECT_EQ(-1, full.textShiftX);
    EXPECT_EQ(-2, full.textShiftY);
    EXPECT_EQ(CRect(3, 4, 8, 10), CRect(full.hitRect));
    EXPECT_EQ(0x1000006u, full.flags);
    EXPECT_EQ(0x5u, full.modeMask);
    EXPECT_EQ(0x20001u, full.featureId);
    EXPECT_EQ(3, full.featureBit);  // the low byte only
    EXPECT_EQ(AFTBS_SUBMENUSTART, full.style);
    // Styles in input order: full types 60005, 60003, 60002, 60004 and 4 give 4, 1, 2, 8 and 0;
    // compact types 60001, 60000 and 0 give 1, 2 and 0.
    const uint8_t styles[] = {4, 1, 2, 8, 0, 1, 2, 0};
    for (size_t i = 0; i < d.items.size(); ++i) EXPECT_EQ(styles[i], d.items[i].style) << i;

    const AFToolbarItemDef& compact = d.items[5];
    EXPECT_EQ(520u, compact.commandId);
    EXPECT_EQ(7u, compact.images[AFTBST_DISABLED].imageId);
    EXPECT_EQ(0u, compact.images[AFTBST_CHECKED].imageId);
    EXPECT_EQ(4u, compact.images[AFTBST_NORMAL].imageId);
    EXPECT_EQ(0u, compact.images[AFTBST_HOT].imageId);
    EXPECT_EQ(11, compact.x);
    EXPECT_EQ(12, compact.y);
    EXPECT_EQ(CRect(1, 1, 31, 9), CRect(compact.textRect));
    EXPECT_EQ(-3, compact.textShiftX);
    EXPECT_EQ(2, compact.textShiftY);
    EXPECT_EQ(0x2u, compact.flags);
    EXPECT_EQ(0xF0u, compact.modeMask);
    EXPECT_EQ(9u, compact.featureId);
    EXPECT_EQ(3, compact.featureBit);

    ASSERT_EQ(1u, d.controls.size());
    EXPECT_EQ(3001u, d.controls[0].id);
    // The x word comes through whole and unsigned: 0x8000 | 0x100 | 4 is 33028, bit 15 still set,
    // and the width is added to that.
    EXPECT_EQ(0x8104, d.controls[0].rect.left);
    EXPECT_EQ(0x8104 + 150, d.controls[0].rect.right);
    EXPECT_EQ(25, d.controls[0].rect.bottom);
    EXPECT_EQ(0x4u, d.controls[0].modeMask);
    EXPECT_EQ(12u, d.controls[0].featureId);
    EXPECT_EQ(2u, d.controls[0].featureBit);

    ASSERT_EQ(3u, d.separators.size());
    // Record types 2, 3 and 9 become kinds 0, 1 and 2.
    EXPECT_EQ(0, d.separators[0].kind);
    EXPECT_EQ(4021u, d.separators[0].imageId);
    EXPECT_EQ(CRect(100, 6, 100, 6), CRect(d.separators[0].rect));
    EXPECT_EQ(1, d.separators[1].kind);
    EXPECT_EQ(CRect(110, 6, 115, 26), CRect(d.separators[1].rect));
    EXPECT_EQ(2, d.separators[2].kind);

    ASSERT_EQ(1u, d.gradients.size());
    EXPECT_EQ(1, d.gradients[0].direction);
    EXPECT_EQ(AFTBG_COLOR2_SYSCOLOR, d.gradients[0].colorFlags);
    EXPECT_EQ(1, d.gradients[0].insetLeft);
    EXPECT_EQ(4, d.gradients[0].insetBottom);
    EXPECT_EQ(0x80FF1020u, d.gradients[0].color1);
    // The parser keeps the stored number even with the system colour flag set; it does not look up
    // a colour for it.
    EXPECT_EQ(15u, d.gradients[0].color2);
    EXPECT_EQ(0x8u, d.gradients[0].modeMask);

    ASSERT_EQ(1u, d.frameSets.size());
    EXPECT_EQ(16, d.frameSets[0].setId);
    // Ids run upward from the first one given to FrameSet, so the eighth is 4003 + 7.
    EXPECT_EQ(4010u, d.frameSets[0].imageIds[7]);
    ASSERT_EQ(1u, d.overlaySets.size());
    EXPECT_EQ(4018u, d.overlaySets[0].images[7].imageId);

    ASSERT_EQ(1u, d.groups.size());
    EXPECT_EQ(2200u, d.groups[0].captionId);
    EXPECT_EQ(0x1u, d.groups[0].modeMask);
    EXPECT_EQ(0xFF102030u, d.groups[0].frameColor);
    EXPECT_EQ(2, d.groups[0].penWidth);
    // The closing 0 ends the list and is not kept as a command.
    EXPECT_EQ((std::vector<uint32_t>{510, 511}), d.groups[0].commandIds);
}

TEST(ToolbarResourceFormat, BackgroundListForms)
{
    struct Case {
        const char* name;
        Words words;
        bool ok;
        size_t sets;
        int orientation;
    };
    Words header;
    header.Header(0);
    // The lambda returns Words by value, so each case owns a copy and header stays unchanged for
    // the next one.
    auto with = [&](std::initializer_list<int> tail) {
        Words w = header;
        return w.Add(tail);
    };
    // A plain entry is three words, an image id and a two-word mode mask. Data may end between
    // entries but not inside one: {4000, 0, 7} parses without a closing 0, {4000, 0} lacks half of
    // the mask and fails.
    const Case cases[] = {
        {"header only", header, true, 0, 0},
        {"plain list", with({4000, 0, 7, 4005, 0xFFFF, 0xFFFF, 0}), true, 2, 0},
        {"plain list without end", with({4000, 0, 7}), true, 1, 0},
        {"plain entry cut short", with({4000, 0}), false, 0, 0},
        {"extended version 2", with({0xFFFF, 2, 1, 4000, 0, 0, 0, 1, 0}), false, 0, 0},
        {"extended ends after orientation", with({0xFFFF, 1, 2}), true, 0, 2},
        {"extended header cut short", with({0xFFFF, 1}), false, 0, 0},
        {"extended entry cut short", with({0xFFFF, 1, 1, 4000, 4001, 4002, 0}), false, 0, 1},
        {"extended entry without end", with({0xFFFF, 1, 1, 4000, 4001, 4002, 0, 9}), true, 1, 1},
    };
    for (const Case& c : cases) {
        AFToolbarDefinition d;
        EXPECT_EQ(c.ok, c.words.Parse(d)) << c.name;
        // The sets and orientation columns of failing rows are placeholders and are not compared.
        if (c.ok) {
            EXPECT_EQ(c.sets, d.backgrounds.size()) << c.name;
            EXPECT_EQ(c.orientation, d.orientation) << c.name;
        }
    }
    AFToolbarDefinition d;
    ASSERT_TRUE(with({4000, 0, 7, 4005, 0xFFFF, 0xFFFF, 0}).Parse(d));
    EXPECT_EQ(7u, d.backgrounds[0].modeMask);
    EXPECT_EQ(0u, d.backgrounds[0].startImageId);
    EXPECT_EQ(0xFFFFFFFFu, d.backgrounds[1].modeMask);
}

TEST(ToolbarResourceFormat, DamagedRecords)
{
    Words base;
    // The 0 is an empty background list, so the tail of each case starts at the first record.
    // Without it a type such as 4 would be read as a background image id.
    base.Header(0).Add({0});
    auto with = [&](std::initializer_list<int> tail, int pad = 0) {
        Words w = base;
        w.Add(tail);
        for (int i = 0; i < pad; ++i) w.Add({0});
        return w;
    };
    struct Case {
        const char* name;
        Words words;
        bool ok;
    };
    // Whole records take 23 words (compact), 38 (full), 11 (slot, separator), 13 (gradient), 10
    // (frame set) and 18 (overlay set); the short rows have one less. The group row closes its
    // list at its ninth word but has only 15 words in all, and the unknown type gets 31 so that
    // length is not what fails it.
    const Case cases[] = {
        {"under 16 words", Words{std::vector<WORD>(15, 0)}, false},
        {"compact item one word short", with({0}, 21), false},
        {"compact block end one word short", with({60000}, 21), false},
        {"compact item whole", with({0}, 22), true},
        {"full item one word short", with({4}, 36), false},
        {"slot one word short", with({1}, 9), false},
        {"separator one word short", with({9}, 9), false},
        {"gradient one word short", with({5}, 11), false},
        {"frame set one word short", with({6}, 8), false},
        {"overlay set one word short", with({7}, 16), false},
        {"group with fewer than 18 words left", with({8, 1, 0, 0, 0, 0, 0, 510, 0, 0, 2, 0, 0, 0, 0}), false},
        {"unknown type", with({10}, 30), false},
        {"no records at all", with({}), true},
    };
    for (const Case& c : cases) {
        AFToolbarDefinition d;
        EXPECT_EQ(c.ok, c.words.Parse(d)) << c.name;
    }
}

TEST(ToolbarResourceFormat, GroupListEndsWithTheData)
{
    Words w;
    // Seven fixed words and the 11 ids added below make 18, the fewest a group accepts, leaving no
    // closing 0.
    w.Header(0).Add({0}).Add({8, 2200, 0, 1, 0xFF00, 0, 1});
    for (int i = 0; i < 11; ++i) w.Add({600 + i});
    AFToolbarDefinition d;
    ASSERT_TRUE(w.Parse(d));
    ASSERT_EQ(1u, d.groups.size());
    EXPECT_EQ(11u, d.groups[0].commandIds.size());
    EXPECT_EQ(610u, d.groups[0].commandIds.back());

    // The list's 0 ends the group; the next record follows.
    Words v;
    // The slot shows that parsing resumes right after the list, and its words also lift what is
    // left at the group above 18.
    v.Header(0).Add({0}).Add({8, 2200, 0, 1, 0xFF00, 0, 1, 510, 0}).Control(3001, 1, 1, 10, 10);
    AFToolbarDefinition e;
    ASSERT_TRUE(v.Parse(e));
    EXPECT_EQ(1u, e.groups[0].commandIds.size());
    EXPECT_EQ(1u, e.controls.size());
}

TEST(ToolbarResourceFormat, BytesAreLittleEndianWords)
{
    // 32 bytes fill the header exactly. Bytes 02 00 form the word 0x0002, the low half of flags;
    // read the other way round they would give 0x200.
    const uint8_t bytes[] = {0x00, 0x00, 0x02, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                             0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x77};
    AFToolbarDefinition d;
    ASSERT_TRUE(AFParseToolbarResourceBytes(bytes, sizeof bytes, d));  // the odd byte is ignored
    EXPECT_EQ(2u, d.flags);
}

}  // namespace
