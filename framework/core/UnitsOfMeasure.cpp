/*
 * Keeps a fixed table of units and builds from it a second table that also holds the loaded texts.
 * The factors left at 0 are filled in during static initialisation; GetUnitEntry then copies the
 * whole table on its first call. Entries handed out belong to that copy, so a pointer kept across
 * FreeUnitTable dangles.
 */
#include "framework/core/UnitsOfMeasure.h"

#include "framework/core/CAFWinApp.h"

#include <memory>

namespace {

constexpr double kInch = 0.0254;

// Factors of 0 are set at start from the inch.
UnitInfo unitTable[kUnitCount] = {
    {0, 0, 0, 0, 1.0, 1.0f, 2, 0, 0, 0, 0},
    {1, 1, 3, 0, 1e-9, 1e-9f, 0, 54006, 0, 54007, 0},
    {2, 1, 2, 0, 1e-6, 1e-6f, 0, 54034, 0, 54035, 0},
    {3, 2, 3, 0, 0.001, 0.001f, 0, 54008, 0, 54009, 0},
    {4, 3, 5, 0, 0.01, 0.01f, 1, 54010, 0, 54011, 0},
    {5, 4, 6, 0, 1.0, 1.0f, 3, 54012, 0, 54013, 0},
    {6, 5, 6, 0, 1000.0, 1000.0f, 3, 54014, 0, 54015, 0},
    {7, 7, 8, 0, kInch, static_cast<float>(kInch), 1, 54016, 0, 54017, 0},
    {8, 7, 9, 0, 0.0, 0.0f, 1, 54018, 0, 54019, 0},
    {9, 8, 10, 0, 0.0, 0.0f, 1, 54020, 0, 54021, 0},
    {10, 9, 11, 0, 0.0, 0.0f, 2, 54022, 0, 54023, 0},
    {11, 10, 11, 0, 0.0, 0.0f, 2, 54024, 0, 54025, 0},
    {12, 12, 12, 0, 0.017453292519943295, static_cast<float>(0.017453292519943295), 1, 54026, 0, 54027, 0},
    {13, 13, 13, 0, 1.0, 1.0f, 3, 54028, 0, 54029, 0},
    {14, 14, 14, 0, 0.0, 0.0f, 0, 54030, 0, 54031, 0},
    {15, 15, 15, 0, 0.01, 0.01f, 0, 54032, 0, 54033, 0},
    {16, 16, 16, 0, 1.0, 1.0f, 0, 54036, 0, 54037, 0},
    {17, 17, 18, 0, 0.001, 0.001f, 0, 54038, 0, 54039, 0},
    {18, 17, 19, 0, 1.0, 1.0f, 0, 54040, 1, 54041, 0},
    {19, 18, 20, 0, 60.0, 60.0f, 0, 54042, 0, 54043, 0},
    {20, 19, 21, 0, 3600.0, 3600.0f, 0, 54044, 1, 54045, 0},
    {21, 20, 22, 0, 86400.0, 86400.0f, 0, 54046, 1, 54047, 0},
    {22, 21, 22, 0, 31104000.0, 31104000.0f, 2, 54048, 1, 54049, 0},
    {23, 4, 5, 0, 0.1, 0.1f, 1, 54050, 0, 54051, 0},
    {24, 24, 24, 0, 0.01, 0.01f, 0, 54055, 0, 54056, 0},
    {25, 24, 25, 0, 1.0, 1.0f, 2, 54057, 0, 54058, 0},
    {26, 26, 26, 0, 1.0, 1.0f, 2, 0, 0, 0, 0},
    {27, 27, 27, 0, 1.0, 1.0f, 2, 0, 0, 0, 0},
    {28, 5, 6, 0, 10.0, 10.0f, 3, 54060, 0, 54061, 0},
    {29, 5, 6, 0, 100.0, 100.0f, 3, 54062, 0, 54063, 0},
    {30, 30, 30, 0, 1.0, 1.0f, 1, 54064, 0, 54065, 0},
    {31, 31, 31, 0, 1.0, 1.0f, 1, 54066, 0, 54067, 0},
};

// The constant exists only to run this initialiser at start-up. Static initialisers in other
// source files may run earlier and would still read factors of 0.
[[maybe_unused]] const bool imperialFactorsSet = [] {
    const double foot = kInch * 12;
    unitTable[8].factor = kInch * 36;
    unitTable[8].factorF = 0.9144f;
    unitTable[9].factor = foot;
    unitTable[9].factorF = 0.3048f;
    // A foot is 0.0254 * 12 = 0.3048, which makes this 1609.344 and the next factor, with 6080
    // feet, 1853.184. The float versions start from the rounded 0.3048f, so they need not equal
    // the double factor rounded to float.
    unitTable[10].factor = foot * 5280;
    unitTable[10].factorF = static_cast<float>(static_cast<double>(0.3048f) * 5280);
    unitTable[11].factor = foot * 6080;
    unitTable[11].factorF = static_cast<float>(static_cast<double>(0.3048f) * 6080);
    unitTable[14].factor = kInch / 72;
    unitTable[14].factorF = static_cast<float>(kInch / 72);
    return true;
}();

std::unique_ptr<UnitEntry[]> runtimeTable;

void buildRuntimeTable()
{
    runtimeTable.reset(new UnitEntry[kUnitCount]);
    for (uint32_t i = 0; i < kUnitCount; ++i) {
        const UnitInfo& info = unitTable[i];
        UnitEntry& entry = runtimeTable[i];
        entry.id = info.id;
        entry.larger = info.larger != 0 ? info.larger : info.id;
        entry.smaller = info.smaller != 0 ? info.smaller : info.id;
        entry.factor = info.factor;
        entry.factorF = info.factorF;
        entry.decimals = info.decimals;
        // Entries without string ids, such as 0, 26 and 27, keep empty texts.
        if (info.nameId != 0) AFLoadString(info.nameId, entry.name);
        if (info.abbreviationId != 0) AFLoadString(info.abbreviationId, entry.abbreviation);
        // The text is copied, so both must be loaded by now. Unit 18 with flag 1 shows string
        // 54041, unit 17 with flag 0 shows string 54038.
        entry.display = (info.displayFlag & 0xFF) != 0 ? entry.abbreviation : entry.name;
    }
}

}  // namespace

const UnitInfo* GetUnitTable() { return unitTable; }

const UnitEntry* GetUnitEntry(uint32_t unit)
{
    if (!runtimeTable) buildRuntimeTable();
    // An identifier outside the table is no unit.
    return &runtimeTable[unit < kUnitCount ? unit : 0];
}

// \xB2 is the superscript two in the Windows-1252 code page. It is added for whatever unit is
// passed; for unit 0, whose texts are empty, it is the whole result.
void GetUnitDisplayName(CString& text, uint32_t unit) { text = GetUnitEntry(unit)->display + "\xB2"; }

void FreeUnitTable() { runtimeTable.reset(); }
