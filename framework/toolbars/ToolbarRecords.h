// The toolbar manager's records of a toolbar's elements: the items, embedded-control slots,
// separators and backgrounds of a definition as the manager keeps them per toolbar and hands them
// to a bar in the user's arrangement. The item, control and separator records have fixed
// little-endian byte forms: those bytes feed the layout signature stored in the toolbar
// configuration file.
#pragma once

#include "framework/toolbars/AFToolbarDefinition.h"
#include "win32/user/Menu.h"

#include <cstdint>
#include <vector>

constexpr size_t AF_ITEM_RECORD_SIZE = 200;
constexpr size_t AF_CONTROL_RECORD_SIZE = 24;
constexpr size_t AF_SEPARATOR_RECORD_SIZE = 28;

struct AFToolBarItemRecord {
    uint32_t commandId = 0;
    uint32_t flags = 0;
    uint32_t modeMask = 0;
    uint32_t featureId = 0;
    uint8_t featureBit = 0;
    uint32_t barId = 0;
    HMENU dropDownMenu = nullptr;
    uint8_t dropDown = 0;
    AFToolbarStateImage images[AFTB_STATE_COUNT];
    uint32_t frameSetId = 0;
    uint32_t overlaySetId = 0;
    int32_t x = 0, y = 0;
    uint32_t modeMask2 = 0;  // the mask the bar goes by
    uint32_t radioGroup = 0;
    RECT hitRect = {};
    RECT textRect = {};
    int32_t textShiftX = 0, textShiftY = 0;
    uint32_t flags2 = 0;  // the flags the bar goes by
    uint8_t style = 0;

    static AFToolBarItemRecord FromDefinition(const AFToolbarItemDef& item, uint32_t barId);
    // The 200 stored bytes; the drop-down menu and flag are written only when asked.
    void Serialize(uint8_t* out, bool withDropDown) const;
};

struct AFToolBarControlRecord {
    uint32_t id = 0;
    uint32_t modeMask = 0;
    RECT rect = {};
    void Serialize(uint8_t* out) const;
};

struct AFToolBarSeparatorRecord {
    uint32_t imageId = 0;
    uint32_t modeMask = 0;
    RECT rect = {};
    uint32_t kind = 0;
    void Serialize(uint8_t* out) const;
};

struct AFToolBarBackgroundRecord {
    uint32_t modeMask = 0;
    uint32_t tileImageId = 0;
    uint32_t startImageId = 0;
    uint32_t endImageId = 0;
};

// What a bar is built from when the toolbar manager hands it its items.
struct AFToolBarItemLists {
    std::vector<AFToolBarItemRecord> items;
    std::vector<AFToolBarControlRecord> controls;
    std::vector<AFToolBarSeparatorRecord> separators;
    UINT id = 0;
    UINT alternativeId = 0;
    uint32_t flags = 0;
    std::vector<AFToolbarGroupDef> groups;
    std::vector<AFToolBarBackgroundRecord> backgrounds;
    uint32_t primaryFaceId = 0;
    COLORREF colorA = 0;
    int32_t primaryWeight = 0;
    uint32_t secondaryFaceId = 0;
    COLORREF colorB = 0;
    int32_t secondaryWeight = 0;
};
