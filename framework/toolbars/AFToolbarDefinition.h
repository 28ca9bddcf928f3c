// The toolbar resource ("AFTOOLBAR") and its parsed form. A toolbar resource is a stream of
// 16-bit little-endian words: a 16-word header (flags, colours, fonts, mode mask, feature), a
// list of background image sets and typed records for item buttons, embedded-control slots,
// separators, gradients, shared frame and overlay image sets and item groups. 32-bit values are
// stored as two words, HIGH word first.
#pragma once

#include "win32/kernel/Types.h"

#include <cstdint>
#include <vector>

// Header flags of a toolbar definition.
constexpr uint32_t AFTB_AUTOLAYOUT = 0x1;          // the layout engine runs on build, mode change, show/hide
constexpr uint32_t AFTB_IGNOREMODES = 0x2;         // every item shows in every mode
constexpr uint32_t AFTB_FIXEDORIENTATION = 0x8;    // the orientation comes from the resource
constexpr uint32_t AFTB_NOEMPTYHINT = 0x10;        // an empty bar shows no hint text
constexpr uint32_t AFTB_STACKITEMS = 0x40;         // with AFTB_AUTOLAYOUT: items at one position share a slot
constexpr uint32_t AFTB_KEEPCROSSPOS = 0x80;       // the layout keeps cross-axis positions
constexpr uint32_t AFTB_TURNWHENDOCKED = 0x10000;  // turns when docked across its orientation

// Orientation values.
constexpr int32_t AFTB_VERTICAL = 1;
constexpr int32_t AFTB_HORIZONTAL = 2;

// Initial state flags of items (the control adds its run-time bits above these).
constexpr uint32_t AFTBI_ENDANCHORED = 0x1;
constexpr uint32_t AFTBI_CHECKITEM = 0x2;
constexpr uint32_t AFTBI_GROUPSTART = 0x4;
constexpr uint32_t AFTBI_TEXTNEAR = 0x1000000;
constexpr uint32_t AFTBI_TEXTFAR = 0x4000000;

// Style codes of items.
constexpr uint8_t AFTBS_BLOCKSTART = 1;
constexpr uint8_t AFTBS_BLOCKEND = 2;
constexpr uint8_t AFTBS_SUBMENUSTART = 4;
constexpr uint8_t AFTBS_SUBMENUEND = 8;

// Indexes of the eight button states in every eight-entry image table.
enum AFToolbarState : int {
    AFTBST_CHECKED = 0,
    AFTBST_CHECKED_PRESSED = 1,
    AFTBST_CHECKED_HOT = 2,
    AFTBST_CHECKED_DISABLED = 3,
    AFTBST_NORMAL = 4,
    AFTBST_PRESSED = 5,
    AFTBST_HOT = 6,
    AFTBST_DISABLED = 7,
};
constexpr int AFTB_STATE_COUNT = 8;

// An "IMAGE" resource id (0: none) and its place inside the state's frame.
struct AFToolbarStateImage {
    uint32_t imageId = 0;
    int32_t x = 0;
    int32_t y = 0;
};

struct AFToolbarBackgroundDef {
    uint32_t tileImageId = 0;
    uint32_t startImageId = 0;
    uint32_t endImageId = 0;
    uint32_t modeMask = 0;
};

// Colour flag bits of a gradient: the colour is a system colour index, not ARGB.
constexpr uint32_t AFTBG_COLOR1_SYSCOLOR = 0x1;
constexpr uint32_t AFTBG_COLOR2_SYSCOLOR = 0x2;

struct AFToolbarGradientDef {
    int32_t direction = 0;  // 0 horizontal, 1 vertical, 2 forward diagonal, 3 backward diagonal
    uint32_t colorFlags = 0;
    int32_t insetLeft = 0, insetTop = 0, insetRight = 0, insetBottom = 0;
    uint32_t color1 = 0;  // ARGB, or a system colour index by colorFlags
    uint32_t color2 = 0;
    uint32_t modeMask = 0;
};

struct AFToolbarFrameSetDef {
    uint16_t setId = 0;
    uint32_t imageIds[AFTB_STATE_COUNT] = {};
};

struct AFToolbarOverlaySetDef {
    uint16_t setId = 0;
    AFToolbarStateImage images[AFTB_STATE_COUNT];
};

struct AFToolbarItemDef {
    uint32_t commandId = 0;
    AFToolbarStateImage images[AFTB_STATE_COUNT];
    uint32_t frameSetId = 0;
    uint32_t overlaySetId = 0;
    int32_t x = 0, y = 0;  // design position
    RECT textRect = {};    // relative to the item; empty: no text
    int32_t textShiftX = 0, textShiftY = 0;
    RECT hitRect = {};     // relative to the item; empty: the image's alpha mask
    uint32_t modeMask = 0;
    uint32_t flags = 0;    // initial state flags
    uint32_t featureId = 0;
    uint8_t featureBit = 0;
    uint8_t style = 0;
};

struct AFToolbarControlDef {
    uint32_t id = 0;
    RECT rect = {};  // design coordinates; left may carry the end-anchor bits (0x8000)
    uint32_t modeMask = 0;
    uint32_t featureId = 0;
    uint32_t featureBit = 0;
};

struct AFToolbarSeparatorDef {
    uint32_t imageId = 0;
    RECT rect = {};  // width or height 0: the image's
    uint32_t modeMask = 0;
    uint32_t featureId = 0;
    uint32_t featureBit = 0;
    int32_t kind = 0;  // 0 and 1 drawn alike; 2 turns with the bar
};

struct AFToolbarGroupDef {
    uint32_t captionId = 0;
    uint32_t modeMask = 0;
    uint32_t frameColor = 0;  // ARGB
    int32_t penWidth = 0;
    std::vector<uint32_t> commandIds;
};

// A parsed toolbar resource; a plain value.
struct AFToolbarDefinition {
    uint32_t flags = 0;
    uint32_t modeMask = 0;
    uint32_t featureId = 0;
    uint32_t primaryFaceId = 0;
    uint32_t secondaryFaceId = 0;
    int32_t orientation = 0;  // 0 when the resource does not give it
    COLORREF colorA = 0;
    COLORREF colorB = 0;
    int32_t primaryWeight = 0;
    int32_t secondaryWeight = 0;

    std::vector<AFToolbarBackgroundDef> backgrounds;
    std::vector<AFToolbarGradientDef> gradients;
    std::vector<AFToolbarFrameSetDef> frameSets;
    std::vector<AFToolbarOverlaySetDef> overlaySets;
    std::vector<AFToolbarItemDef> items;
    std::vector<AFToolbarControlDef> controls;
    std::vector<AFToolbarSeparatorDef> separators;
    std::vector<AFToolbarGroupDef> groups;
};

// Parses wordCount 16-bit words into the definition; the lists are appended to. False for a
// damaged resource (the definition then holds what was read before the fault).
bool AFParseToolbarResource(const WORD* words, UINT wordCount, AFToolbarDefinition& definition);
// The same over raw resource bytes (size / 2 words, read little-endian whatever their alignment).
bool AFParseToolbarResourceBytes(const void* bytes, DWORD size, AFToolbarDefinition& definition);

// Loads the "AFTOOLBAR" resource alternativeId (when not 0) or id through the application's
// resource lookup and parses it. False when the resource is missing or damaged.
bool AFLoadToolbarResource(UINT id, UINT alternativeId, AFToolbarDefinition& definition);
// Whether that resource exists and is not empty.
bool AFToolbarResourceExists(UINT id, UINT alternativeId);
