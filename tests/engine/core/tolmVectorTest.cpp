/*
 * Exercises the engine's vector through its concrete types and their interfaces: appending with
 * and without keeping the old elements, checked and direct element access, and visiting in order.
 * Small helpers build a list from literals and read back its names, so that contents and order are
 * compared in one step.
 */
#include "engine/core/LoaderRecords.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

LoaderLODVector Lods(std::initializer_list<LoaderLODStruct_TYP> items)
{
    LoaderLODVector v;
    for (const auto& item : items)
        v.PushBack(item);
    return v;
}

std::vector<std::string> Names(const ILoaderLODVector& v)
{
    std::vector<std::string> names;
    for (size_t i = 0; i < v.Size(); ++i)
        names.push_back(v.Element(i)->name);
    return names;
}

TEST(tolmVector, AppendReplacesOrKeepsExistingElements)
{
    LoaderLODVector a = Lods({{"A", 1.0f}, {"B", 2.0f}});
    const LoaderLODVector other = Lods({{"C", 3.0f}});

    LoaderLODVector replaced = a;
    // The result counts the elements added, not the new size; the call below also answers 1,
    // though its list grows to 3.
    EXPECT_EQ(1u, replaced.Append(other, false));
    EXPECT_EQ((std::vector<std::string>{"C"}), Names(replaced));

    EXPECT_EQ(1u, a.Append(other, true));
    EXPECT_EQ((std::vector<std::string>{"A", "B", "C"}), Names(a));
    EXPECT_EQ(3.0f, a.At(2).value);
}

TEST(tolmVector, AppendFromEmptyListAnswersZero)
{
    LoaderLODVector a = Lods({{"A", 1.0f}});
    const LoaderLODVector empty;
    EXPECT_EQ(0u, a.Append(empty, true));
    EXPECT_EQ(1u, a.Size());
    // Without keeping, even an empty source clears the list.
    EXPECT_EQ(0u, a.Append(empty, false));
    EXPECT_EQ(0u, a.Size());
}

TEST(tolmVector, AtChecksTheIndexAndElementReturnsTheStoredElement)
{
    LoaderAlternativeVector v;
    v.PushBack({"RED", 7});
    ILoaderAlternativeVector& iface = v;
    // Size() is the first index out of range, so this catches a bound that is off by one.
    EXPECT_THROW(iface.At(iface.Size()), std::out_of_range);
    EXPECT_EQ(&iface.At(0), iface.Element(0));
    iface.Element(0)->value = 9;
    EXPECT_EQ(9u, v.At(0).value);
}

TEST(tolmVector, ForEachVisitsEveryElementInOrder)
{
    LoaderLODVector v = Lods({{"A", 1.0f}, {"B", 2.0f}, {"C", 3.0f}});
    struct Collect : ItolmVectorVisitor<LoaderLODStruct_TYP> {
        std::string seen;
        void Visit(LoaderLODStruct_TYP& e) override { seen += e.name; }
    } visitor;
    v.ForEach(visitor);
    EXPECT_EQ("ABC", visitor.seen);
}

}  // namespace
