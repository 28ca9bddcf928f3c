/*
 * Checks the constant unit table with its conversion factors, and the entries built from it at run
 * time with names, neighbours and decimals. FreeUnitTable drops those entries, and the next
 * GetUnitEntry builds them again.
 */
#include "FrameworkTestSupport.h"

#include "framework/core/UnitsOfMeasure.h"

using namespace fwtest;

TEST(UnitsOfMeasure, TheTable)
{
    const UnitInfo* table = GetUnitTable();
    for (uint32_t i = 0; i < kUnitCount; ++i) EXPECT_EQ(i, table[i].id);
    // The imperial factors come from the inch in double arithmetic.
    EXPECT_EQ(0.0254 * 36, table[8].factor);
    // Compared exactly: the double nearest to 0.3048 is a different value and would fail here.
    EXPECT_EQ(0.30479999999999996, table[9].factor);
    EXPECT_EQ(1609.3439999999998, table[10].factor);
    EXPECT_EQ(1853.1839999999997, table[11].factor);
    EXPECT_EQ(0.0254 / 72, table[14].factor);
    EXPECT_EQ(0.3048f, table[9].factorF);
    EXPECT_EQ(static_cast<float>(0.017453292519943295), table[12].factorF);
    EXPECT_EQ(31104000.0, table[22].factor);
}

TEST(UnitsOfMeasure, RuntimeEntries)
{
    CTestApp app;
    // Drops entries an earlier test may have left, so those below are built while this application
    // object exists.
    FreeUnitTable();
    const UnitEntry* none = GetUnitEntry(0);
    EXPECT_EQ(1.0, none->factor);
    EXPECT_TRUE(none->name.IsEmpty());
    EXPECT_TRUE(none->display.IsEmpty());
    const UnitEntry* inch = GetUnitEntry(7);
    EXPECT_EQ(7u, inch->smaller) << "no smaller unit: itself";
    EXPECT_EQ(8u, inch->larger);
    const UnitEntry* metre = GetUnitEntry(5);
    EXPECT_STREQ("Meter", metre->name);
    EXPECT_STREQ("m", metre->abbreviation);
    EXPECT_STREQ("Meter", metre->display);
    EXPECT_EQ(3u, metre->decimals);
    EXPECT_STREQ("s", GetUnitEntry(18)->display) << "seconds show their abbreviation";
    CString area;
    GetUnitDisplayName(area, 5);
    EXPECT_STREQ("Meter\xB2", area);
    EXPECT_EQ(none, GetUnitEntry(32)) << "an unknown unit is no unit";

    // Conversion to and from the base unit.
    EXPECT_DOUBLE_EQ(0.3048 * 2, 2 * GetUnitEntry(9)->factor);
    // Dividing by the factor leads from the base unit to the unit: a quarter of pi over pi/180 is
    // 45.
    EXPECT_DOUBLE_EQ(45.0, (3.141592653589793 / 4) / GetUnitEntry(12)->factor);

    FreeUnitTable();
    EXPECT_STREQ("Meter", GetUnitEntry(5)->name) << "built again";
    app.ExitInstance();
}
