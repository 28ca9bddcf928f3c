/*
 * Turns toolbar element definitions into the manager's item records, and item, control and
 * separator records into fixed little-endian bytes. Each value is written at a fixed offset
 * through the two Put helpers, so the bytes depend neither on struct padding nor on the machine's
 * byte order. The caller supplies a buffer of the record's full size; nothing here checks it.
 */
#include "framework/toolbars/ToolbarRecords.h"

#include <cstring>

namespace {

// The lowest byte goes first: 0x12345678 is stored as 78 56 34 12.
void Put32(uint8_t* out, size_t offset, uint32_t value)
{
    out[offset] = static_cast<uint8_t>(value);
    out[offset + 1] = static_cast<uint8_t>(value >> 8);
    out[offset + 2] = static_cast<uint8_t>(value >> 16);
    out[offset + 3] = static_cast<uint8_t>(value >> 24);
}

void PutRect(uint8_t* out, size_t offset, const RECT& r)
{
    Put32(out, offset, static_cast<uint32_t>(r.left));
    Put32(out, offset + 4, static_cast<uint32_t>(r.top));
    Put32(out, offset + 8, static_cast<uint32_t>(r.right));
    Put32(out, offset + 12, static_cast<uint32_t>(r.bottom));
}

}  // namespace

// Mode mask and flags are each copied twice, so both copies start out equal. Drop-down menu,
// drop-down flag and radio group keep their defaults, as they are not taken from the definition.
AFToolBarItemRecord AFToolBarItemRecord::FromDefinition(const AFToolbarItemDef& item, uint32_t barId)
{
    AFToolBarItemRecord r;
    r.commandId = item.commandId;
    r.flags = item.flags;
    r.modeMask = item.modeMask;
    r.featureId = item.featureId;
    r.featureBit = item.featureBit;
    r.barId = barId;
    for (int s = 0; s < AFTB_STATE_COUNT; ++s) r.images[s] = item.images[s];
    r.frameSetId = item.frameSetId;
    r.overlaySetId = item.overlaySetId;
    r.x = item.x;
    r.y = item.y;
    r.modeMask2 = item.modeMask;
    r.hitRect = item.hitRect;
    r.textRect = item.textRect;
    r.textShiftX = item.textShiftX;
    r.textShiftY = item.textShiftY;
    r.flags2 = item.flags;
    r.style = item.style;
    return r;
}

void AFToolBarItemRecord::Serialize(uint8_t* out, bool withDropDown) const
{
    // Clears the gaps no field covers, such as bytes 17 to 19 after the feature bit, so that equal
    // records give equal bytes.
    std::memset(out, 0, AF_ITEM_RECORD_SIZE);
    Put32(out, 0, commandId);
    Put32(out, 4, flags);
    Put32(out, 8, modeMask);
    Put32(out, 12, featureId);
    out[16] = featureBit;
    Put32(out, 20, barId);
    if (withDropDown) {
        // The stored form has room for 32 bits of the handle only.
        Put32(out, 24, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(dropDownMenu)));
        out[28] = dropDown;
    }
    // Twelve bytes per state: state 1 starts at 44. The space up to offset 128 holds exactly eight
    // states.
    for (int s = 0; s < AFTB_STATE_COUNT; ++s) {
        Put32(out, 32 + 12 * s, images[s].imageId);
        Put32(out, 36 + 12 * s, static_cast<uint32_t>(images[s].x));
        Put32(out, 40 + 12 * s, static_cast<uint32_t>(images[s].y));
    }
    Put32(out, 128, frameSetId);
    Put32(out, 132, overlaySetId);
    Put32(out, 136, static_cast<uint32_t>(x));
    Put32(out, 140, static_cast<uint32_t>(y));
    Put32(out, 144, modeMask2);
    Put32(out, 148, radioGroup);
    PutRect(out, 152, hitRect);
    PutRect(out, 168, textRect);
    Put32(out, 184, static_cast<uint32_t>(textShiftX));
    Put32(out, 188, static_cast<uint32_t>(textShiftY));
    Put32(out, 192, flags2);
    out[196] = style;
}

// Needs no clearing first, because the two words and the rectangle fill all 24 bytes.
void AFToolBarControlRecord::Serialize(uint8_t* out) const
{
    Put32(out, 0, id);
    Put32(out, 4, modeMask);
    PutRect(out, 8, rect);
}

void AFToolBarSeparatorRecord::Serialize(uint8_t* out) const
{
    Put32(out, 0, imageId);
    Put32(out, 4, modeMask);
    PutRect(out, 8, rect);
    Put32(out, 24, kind);
}
