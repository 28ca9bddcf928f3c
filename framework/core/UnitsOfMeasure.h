// The framework's table of 32 units of measure (length, angle, time and a few dimensionless
// entries). A value in a unit times the unit's factor is the value in the base unit (metre,
// radian, second). The texts come from string resources into a runtime copy of the table that is
// built on first use and freed at exit.
#pragma once

#include "mfc/StringT.h"

#include <cstdint>

// An entry of the static table.
struct UnitInfo {
    uint32_t id;
    uint32_t smaller;  // next smaller unit; 0 = the unit itself
    uint32_t larger;   // next larger unit; 0 = the unit itself
    uint32_t reserved1;
    double factor;
    float factorF;
    uint32_t decimals;
    uint32_t nameId;
    uint32_t displayFlag;  // lowest byte not 0: show the abbreviation, else the name
    uint32_t abbreviationId;
    uint32_t reserved2;
};

constexpr uint32_t kUnitCount = 32;

// An entry of the runtime table.
struct UnitEntry {
    uint32_t id;
    uint32_t smaller;
    uint32_t larger;
    double factor;
    float factorF;
    uint32_t decimals;
    CString name;
    CString display;
    CString abbreviation;
};

// The static table.
const UnitInfo* GetUnitTable();
// The runtime entry of a unit (0 to 31), building the runtime table on the first call.
const UnitEntry* GetUnitEntry(uint32_t unit);
// The display text followed by the superscript two: the text of area units.
void GetUnitDisplayName(CString& text, uint32_t unit);
// Frees the runtime table; the next GetUnitEntry builds it again.
void FreeUnitTable();
