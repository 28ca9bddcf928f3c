/*
 * Decodes a toolbar resource, a run of 16-bit words, into the lists of a toolbar definition.
 * Loading finds the resource, turns its bytes into words and passes them to the parser, which
 * reads a fixed header, a background list and then typed records until the words run out. The
 * record parsers do not check lengths themselves; the main loop does so before calling them.
 * Entries are appended as they are read, so a failed parse can leave a partly filled definition.
 */
#include "framework/toolbars/AFToolbarDefinition.h"

#include "framework/core/CAFWinApp.h"
#include "win32/kernel/Resources.h"

#include <cstring>

namespace {

// Record types and their lengths in words (type word included).
constexpr WORD kCompactItem = 0;
constexpr WORD kCompactBlockEnd = 60000;
constexpr WORD kCompactBlockStart = 60001;
constexpr WORD kControlSlot = 1;
constexpr WORD kSeparator0 = 2;
constexpr WORD kSeparator1 = 3;
constexpr WORD kSeparator2 = 9;
constexpr WORD kFullItem = 4;
constexpr WORD kFullBlockEnd = 60002;
constexpr WORD kFullBlockStart = 60003;
constexpr WORD kFullSubmenuEnd = 60004;
constexpr WORD kFullSubmenuStart = 60005;
constexpr WORD kGradient = 5;
constexpr WORD kFrameSet = 6;
constexpr WORD kOverlaySet = 7;
constexpr WORD kGroup = 8;

constexpr UINT kCompactItemWords = 23;
constexpr UINT kFullItemWords = 38;
constexpr UINT kSlotWords = 11;
constexpr UINT kGradientWords = 13;
constexpr UINT kFrameSetWords = 10;
constexpr UINT kOverlaySetWords = 18;
// A group record is at least 8 words, but the parser asks for 18 before it reads one.
constexpr UINT kGroupMinimumWords = 18;

// A record's words; every index is inside the record (the caller checked its length).
struct Record {
    const WORD* w;
    // The high word comes first: words 0x0001, 0x0002 give 0x00010002. This is the opposite of the
    // byte order inside a word.
    DWORD Dword(UINT i) const { return (static_cast<DWORD>(w[i]) << 16) | w[i + 1]; }
    int32_t Low(UINT i) const { return w[i] & 0xFF; }
    int32_t High(UINT i) const { return w[i] >> 8; }
    // Sign-extends the byte, so shifts range from -128 to 127 and 0xFF means -1.
    int32_t SignedLow(UINT i) const { return static_cast<int8_t>(w[i] & 0xFF); }
    int32_t SignedHigh(UINT i) const { return static_cast<int8_t>(w[i] >> 8); }
    // Stored as left, top, width and height: 10, 20, 30, 40 becomes right 40 and bottom 60.
    RECT Rect(UINT i) const
    {
        const LONG x = w[i], y = w[i + 1];
        return RECT{x, y, x + w[i + 2], y + w[i + 3]};
    }
};

// Takes three words, one colour component in the low byte of each; the high bytes are ignored.
COLORREF ReadRgb(const WORD* w)
{
    return RGB(w[0] & 0xFF, w[1] & 0xFF, w[2] & 0xFF);
}

// Reads a 38-word item, the last index being 37. The type word only decides the style; the rest of
// the layout is the same for plain items and for block or submenu marks.
void ParseFullItem(Record r, AFToolbarDefinition& d)
{
    AFToolbarItemDef item;
    switch (r.w[0]) {
    case kFullBlockStart: item.style = AFTBS_BLOCKSTART; break;
    case kFullBlockEnd: item.style = AFTBS_BLOCKEND; break;
    case kFullSubmenuStart: item.style = AFTBS_SUBMENUSTART; break;
    case kFullSubmenuEnd: item.style = AFTBS_SUBMENUEND; break;
    default: item.style = 0; break;
    }
    item.commandId = r.w[1];
    item.frameSetId = r.w[2];
    item.overlaySetId = r.w[3];
    // Each state has one word for its image position and, eight words later, one for its image id.
    // A position word of 0x0503 means x = 3 and y = 5.
    for (int s = 0; s < AFTB_STATE_COUNT; ++s) {
        item.images[s].x = r.Low(4 + s);
        item.images[s].y = r.High(4 + s);
        item.images[s].imageId = r.w[12 + s];
    }
    item.x = r.w[20];
    item.y = r.w[21];
    item.textRect = r.Rect(22);
    item.textShiftX = r.SignedLow(26);
    item.textShiftY = r.SignedHigh(26);
    item.hitRect = r.Rect(27);
    item.flags = r.Dword(31);
    item.modeMask = r.Dword(33);
    item.featureId = r.Dword(35);
    item.featureBit = static_cast<uint8_t>(r.w[37] & 0xFF);
    d.items.push_back(item);
}

// Reads the short form of an item, 23 words. It names images for three states and no positions;
// what it does not set keeps the defaults of AFToolbarItemDef.
void ParseCompactItem(Record r, AFToolbarDefinition& d)
{
    AFToolbarItemDef item;
    item.style = r.w[0] == kCompactBlockStart ? AFTBS_BLOCKSTART : r.w[0] == kCompactBlockEnd ? AFTBS_BLOCKEND : 0;
    item.commandId = r.w[1];
    item.images[AFTBST_DISABLED].imageId = r.w[2];
    item.images[AFTBST_CHECKED].imageId = r.w[3];
    item.images[AFTBST_NORMAL].imageId = r.w[4];
    item.x = r.w[5];
    item.y = r.w[6];
    item.textRect = r.Rect(7);
    item.textShiftX = r.SignedLow(11);
    item.textShiftY = r.SignedHigh(11);
    item.hitRect = r.Rect(12);
    item.flags = r.Dword(16);
    item.modeMask = r.Dword(18);
    item.featureId = r.Dword(20);
    item.featureBit = static_cast<uint8_t>(r.w[22] & 0xFF);
    d.items.push_back(item);
}

void ParseControlSlot(Record r, AFToolbarDefinition& d)
{
    AFToolbarControlDef slot;
    slot.id = r.w[1];
    slot.rect = r.Rect(2);
    slot.modeMask = r.Dword(6);
    slot.featureId = r.Dword(8);
    slot.featureBit = r.w[10];
    d.controls.push_back(slot);
}

void ParseSeparator(Record r, AFToolbarDefinition& d)
{
    AFToolbarSeparatorDef sep;
    // Record types 2, 3 and 9 become kinds 0, 1 and 2.
    sep.kind = r.w[0] == kSeparator0 ? 0 : r.w[0] == kSeparator1 ? 1 : 2;
    sep.imageId = r.w[1];
    sep.rect = r.Rect(2);
    sep.modeMask = r.Dword(6);
    sep.featureId = r.Dword(8);
    sep.featureBit = r.w[10];
    d.separators.push_back(sep);
}

void ParseGradient(Record r, AFToolbarDefinition& d)
{
    AFToolbarGradientDef g;
    g.direction = r.w[1];
    g.colorFlags = r.w[2];
    g.insetLeft = r.w[3];
    g.insetTop = r.w[4];
    g.insetRight = r.w[5];
    g.insetBottom = r.w[6];
    // These colours are whole double words, unlike the header's colours, which ReadRgb builds from
    // three words.
    g.color1 = r.Dword(7);
    g.color2 = r.Dword(9);
    g.modeMask = r.Dword(11);
    d.gradients.push_back(g);
}

void ParseFrameSet(Record r, AFToolbarDefinition& d)
{
    AFToolbarFrameSetDef set;
    set.setId = r.w[1];
    for (int s = 0; s < AFTB_STATE_COUNT; ++s) set.imageIds[s] = r.w[2 + s];
    d.frameSets.push_back(set);
}

void ParseOverlaySet(Record r, AFToolbarDefinition& d)
{
    AFToolbarOverlaySetDef set;
    set.setId = r.w[1];
    for (int s = 0; s < AFTB_STATE_COUNT; ++s) {
        set.images[s].x = r.Low(2 + s);
        set.images[s].y = r.High(2 + s);
        set.images[s].imageId = r.w[10 + s];
    }
    d.overlaySets.push_back(set);
}

// Reads a group starting at words[0]; answers the words consumed (the type word included).
UINT ParseGroup(const WORD* words, UINT remaining, AFToolbarDefinition& d)
{
    // The group has seven fixed words and then a list of command ids, ended by a zero word or by
    // the end of the data. With ids 501, 502 and 0 the result is 7 + 3 = 10, as the zero counts as
    // consumed; the caller moves on by that amount.
    Record r{words};
    AFToolbarGroupDef group;
    group.captionId = r.w[1];
    group.modeMask = r.Dword(2);
    group.frameColor = r.Dword(4);
    group.penWidth = r.w[6];
    UINT used = 7;
    while (used < remaining) {
        const WORD id = words[used++];
        if (id == 0) break;
        group.commandIds.push_back(id);
    }
    d.groups.push_back(std::move(group));
    return used;
}

}  // namespace

// Parses the whole resource and returns false at the first thing it cannot read. Lists already in
// the definition are not cleared, so new entries go after old ones.
bool AFParseToolbarResource(const WORD* words, UINT wordCount, AFToolbarDefinition& d)
{
    d.modeMask = 0;
    d.featureId = 0;
    // The header takes 16 words, so the fixed indices up to 15 below need no further checks.
    if (!words || wordCount < 16) return false;

    Record h{words};
    d.flags = h.Dword(0);
    d.primaryFaceId = words[2];
    d.colorA = ReadRgb(words + 3);
    d.primaryWeight = words[6];
    d.secondaryFaceId = words[7];
    d.colorB = ReadRgb(words + 8);
    d.secondaryWeight = words[11];
    d.modeMask = h.Dword(12);
    d.featureId = h.Dword(14);

    UINT pos = 16;
    UINT remaining = wordCount - 16;

    // Background list.
    if (remaining > 0 && words[pos] == 0xFFFF) {
        // The extended form's three header words must all be there.
        if (remaining < 3 || words[pos + 1] != 1) return false;
        // The extended form starts with 0xFFFF, 1 and the orientation. Its backgrounds take five
        // words each, against three in the short form.
        d.orientation = words[pos + 2];
        pos += 3;
        remaining -= 3;
        // A resource may end here, with no backgrounds and no records.
        if (remaining == 0) return true;
        while (remaining > 0) {
            const WORD id = words[pos];
            // Tested before the length check, because the closing zero is a single word and may be
            // the last one. The list may also end without it when the words run out.
            if (id == 0) {
                ++pos;
                --remaining;
                break;
            }
            if (remaining < 5) return false;
            Record r{words + pos};
            d.backgrounds.push_back(AFToolbarBackgroundDef{id, r.w[1], r.w[2], r.Dword(3)});
            pos += 5;
            remaining -= 5;
        }
    } else {
        if (remaining == 0) return true;
        while (remaining > 0) {
            const WORD id = words[pos];
            if (id == 0) {
                ++pos;
                --remaining;
                break;
            }
            if (remaining < 3) return false;
            Record r{words + pos};
            // The short form has no words for the two middle fields, so they are set to 0.
            d.backgrounds.push_back(AFToolbarBackgroundDef{id, 0, 0, r.Dword(1)});
            pos += 3;
            remaining -= 3;
        }
    }

    // Typed records until the words run out.
    while (remaining > 0) {
        const WORD* at = words + pos;
        Record r{at};
        UINT length = 0;
        switch (at[0]) {
        case kCompactItem:
        case kCompactBlockEnd:
        case kCompactBlockStart:
            length = kCompactItemWords;
            // Each case checks the length before its parser runs, since the parsers index the
            // record without checks of their own.
            if (remaining < length) return false;
            ParseCompactItem(r, d);
            break;
        case kControlSlot:
            length = kSlotWords;
            if (remaining < length) return false;
            ParseControlSlot(r, d);
            break;
        case kSeparator0:
        case kSeparator1:
        case kSeparator2:
            length = kSlotWords;
            if (remaining < length) return false;
            ParseSeparator(r, d);
            break;
        case kFullItem:
        case kFullBlockEnd:
        case kFullBlockStart:
        case kFullSubmenuEnd:
        case kFullSubmenuStart:
            length = kFullItemWords;
            if (remaining < length) return false;
            ParseFullItem(r, d);
            break;
        case kGradient:
            length = kGradientWords;
            if (remaining < length) return false;
            ParseGradient(r, d);
            break;
        case kFrameSet:
            length = kFrameSetWords;
            if (remaining < length) return false;
            ParseFrameSet(r, d);
            break;
        case kOverlaySet:
            length = kOverlaySetWords;
            if (remaining < length) return false;
            ParseOverlaySet(r, d);
            break;
        case kGroup:
            if (remaining < kGroupMinimumWords) return false;
            // The only record of variable length, so the parser itself reports how far it got.
            length = ParseGroup(at, remaining, d);
            break;
        // An unknown type has no known length, so the start of the next record cannot be found and
        // parsing ends here.
        default:
            return false;
        }
        pos += length;
        // Cannot wrap: each fixed length was checked against remaining, and ParseGroup never
        // consumes more than it was given.
        remaining -= length;
    }
    return true;
}

bool AFParseToolbarResourceBytes(const void* bytes, DWORD size, AFToolbarDefinition& definition)
{
    // An odd last byte is dropped: 33 bytes give 16 words.
    const UINT count = size / 2;
    std::vector<WORD> words(count);
    const auto* b = static_cast<const uint8_t*>(bytes);
    // Puts each word together low byte first, so 0x34, 0x12 becomes 0x1234. Reading single bytes
    // asks nothing of the data's alignment.
    for (UINT i = 0; i < count; ++i) words[i] = static_cast<WORD>(b[2 * i] | (b[2 * i + 1] << 8));
    return AFParseToolbarResource(words.data(), count, definition);
}

namespace {

constexpr char kToolbarResourceType[] = "AFTOOLBAR";

// The resource through the application's lookup (the image module first), else in the program.
HRSRC FindToolbarResource(UINT id, UINT alternativeId, HMODULE& module)
{
    // A non-zero alternative id replaces the id altogether; there is no second try with the first
    // one.
    const UINT which = alternativeId ? alternativeId : id;
    module = nullptr;
    // With an application object its answer is final, even when nothing was found. The program's
    // own resources are searched only when there is no such object, and module then stays null.
    if (CAFWinApp* app = AFGetApp()) return app->FindAppResource(which, kToolbarResourceType, &module);
    return ::FindResourceA(nullptr, MAKEINTRESOURCEA(which), kToolbarResourceType);
}

}  // namespace

bool AFLoadToolbarResource(UINT id, UINT alternativeId, AFToolbarDefinition& definition)
{
    HMODULE module = nullptr;
    HRSRC resource = FindToolbarResource(id, alternativeId, module);
    if (!resource) return false;
    HGLOBAL data = ::LoadResource(module, resource);
    if (!data) return false;
    const void* bytes = ::LockResource(data);
    if (!bytes) {
        ::FreeResource(data);
        return false;
    }
    // The parser copies the values into the definition, so the resource can be released right
    // after it.
    const bool ok = AFParseToolbarResourceBytes(bytes, ::SizeofResource(module, resource), definition);
    ::FreeResource(data);
    return ok;
}

// True when the resource is found and not empty. Its content is not parsed, so loading it can
// still fail.
bool AFToolbarResourceExists(UINT id, UINT alternativeId)
{
    HMODULE module = nullptr;
    HRSRC resource = FindToolbarResource(id, alternativeId, module);
    return resource && ::SizeofResource(module, resource) != 0;
}
