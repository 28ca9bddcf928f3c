/*
 * Checks the scopes that hold names for formulas: variables, functions and keywords in a hash
 * table, with child scopes that fall back on their parents. A value is stored with one of the Set
 * or Add methods and found with Lookup, which returns a counted reference or null. Scopes and
 * references are both counted, so each test gives back what it gets.
 */
#include "framework/core/ABScope.h"

#include <gtest/gtest.h>

namespace {

// A root scope held by the test.
struct ScopeHolder {
    // The holder takes its own reference right after construction, and the Release in the
    // destructor matches it.
    ScopeHolder() : scope(new CABScopeImpl()) { scope->AddRef(); }
    ~ScopeHolder() { scope->Release(); }
    IABScope* scope;
};

// The value is copied out before the reference is given back, so the result stays valid
// afterwards. An unknown name gives a default value.
ABTypedValue valueOf(IABScope* scope, const char* name)
{
    ABTypedValue v;
    if (IABValueReference* ref = scope->Lookup(name)) {
        ref->GetValue(v);
        ref->Release();
    }
    return v;
}

// The context is the number given when the function was added, here added to the result: 4 * 2 + 1
// = 9 in the test below.
bool twice(uint32_t context, const ABTypedValue& argument, ABTypedValue& result)
{
    result = ABTypedValue::Int(argument.i * 2 + static_cast<int32_t>(context));
    return true;
}

// A list function receives its arguments as text together with the scope, so it could evaluate
// them itself; this one just counts them.
bool count(uint32_t, IABScope*, const std::vector<CString>& arguments, ABTypedValue& result)
{
    result = ABTypedValue::Int(static_cast<int32_t>(arguments.size()));
    return true;
}

}  // namespace

TEST(Scope, NamesAreStoredUpperCaseAndShadowed)
{
    ScopeHolder root;
    IABScope* scope = root.scope;
    EXPECT_TRUE(scope->SetInt("x", 1));
    EXPECT_TRUE(scope->Contains("X"));
    EXPECT_FALSE(scope->Contains("x")) << "lookups are exact";
    EXPECT_EQ(nullptr, scope->Lookup("x"));
    // Setting a name again replaces its type as well as its value: the integer 1 becomes the
    // double 2.5.
    scope->SetDouble("X", 2.5);
    ABTypedValue v = valueOf(scope, "X");
    EXPECT_EQ(AB_TYPE_DOUBLE, v.type);
    EXPECT_DOUBLE_EQ(2.5, v.d);
    scope->SetFloat("\xe4nderung", 1.5f);
    EXPECT_TRUE(scope->Contains("\xc4NDERUNG")) << "upper case of code page 1252";

    // Many names share the 211 buckets.
    for (int i = 0; i < 1000; ++i) scope->SetInt(std::string("N").append(std::to_string(i)).c_str(), i);
    // A thousand names in 211 buckets means nearly five per bucket, so a lookup has to compare
    // whole names within a bucket.
    for (int i = 0; i < 1000; i += 97) EXPECT_EQ(i, valueOf(scope, std::string("N").append(std::to_string(i)).c_str()).i);
    EXPECT_EQ(2.5, valueOf(scope, "X").d);
}

TEST(Scope, ChildrenSeeTheirParents)
{
    ScopeHolder root;
    root.scope->SetInt("A", 1);
    IABScope* child = root.scope->CreateChildScope();
    ASSERT_NE(nullptr, child);
    child->SetInt("B", 2);
    child->SetInt("A", 3);
    EXPECT_EQ(3, valueOf(child, "A").i) << "the child's own shadows its parent's";
    EXPECT_EQ(2, valueOf(child, "B").i);
    EXPECT_EQ(1, valueOf(root.scope, "A").i);
    // The search goes from child to parent and not the other way round.
    EXPECT_EQ(nullptr, root.scope->Lookup("B"));
    EXPECT_FALSE(child->Contains("C"));

    // A reference keeps its scope (and the scope its parent) alive.
    IABValueReference* b = child->Lookup("B");
    // The test gives up its only reference to the child here; from now on, b alone has to keep the
    // child and its values usable.
    child->Release();
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(2, b->AsInt());
    b->SetInt(5);
    EXPECT_EQ(5, b->AsInt());
    b->Release();
}

TEST(Scope, ConversionsOfValueReferences)
{
    ScopeHolder root;
    IABScope* scope = root.scope;
    scope->SetDouble("D", -2.7);
    scope->SetFloat("F", 0.0f);
    scope->SetValue("B", ABTypedValue::Bool(true));
    scope->SetValue("NONE", ABTypedValue());
    IABValueReference* d = scope->Lookup("D");
    // Conversion to an integer cuts towards zero: -2.7 becomes -2, not -3.
    EXPECT_EQ(-2, d->AsInt());
    EXPECT_TRUE(d->AsBool());
    EXPECT_FLOAT_EQ(-2.7f, d->AsFloat());
    EXPECT_EQ(scope, d->GetScope());
    d->Release();
    IABValueReference* f = scope->Lookup("F");
    EXPECT_FALSE(f->AsBool());
    f->Release();
    IABValueReference* b = scope->Lookup("B");
    EXPECT_EQ(1, b->AsInt());
    EXPECT_DOUBLE_EQ(1.0, b->AsDouble());
    b->Release();
    // A value without a type is still found, unlike a missing name, and converts to zero or false.
    IABValueReference* none = scope->Lookup("NONE");
    EXPECT_EQ(0, none->AsInt());
    EXPECT_FALSE(none->AsBool());
    EXPECT_FALSE(none->IsFunction());
    int lo = 0;
    int hi = 0;
    EXPECT_FALSE(none->GetArgumentRange(lo, hi));
    none->Release();
}

TEST(Scope, FunctionsAndKeywords)
{
    ScopeHolder root;
    IABScope* scope = root.scope;
    // The second argument is the context handed back at each call. For the list function below, 1
    // and 3 are the smallest and largest number of arguments.
    scope->AddFunction("TWICE", 1, twice);
    scope->AddListFunction("COUNT", 0, count, 1, 3);
    // A function value with this negative number counts as a keyword and not as something to call.
    scope->SetValue("AND", ABTypedValue::Function(-13));

    IABValueReference* f = scope->Lookup("TWICE");
    EXPECT_TRUE(f->IsFunction());
    EXPECT_TRUE(f->IsSimpleFunction());
    EXPECT_FALSE(f->IsKeyword());
    ABTypedValue result;
    EXPECT_TRUE(f->CallFunction(ABTypedValue::Int(4), result));
    EXPECT_EQ(9, result.i);
    int lo = 0;
    int hi = 0;
    EXPECT_TRUE(f->GetArgumentRange(lo, hi));
    EXPECT_EQ(1, lo);
    EXPECT_EQ(1, hi);
    // The two kinds are not interchangeable: a function of one value refuses the list call by
    // returning false.
    EXPECT_FALSE(f->CallListFunction(scope, {}, result));
    f->Release();

    IABValueReference* list = scope->Lookup("COUNT");
    EXPECT_FALSE(list->IsSimpleFunction());
    EXPECT_TRUE(list->GetArgumentRange(lo, hi));
    EXPECT_EQ(3, hi);
    EXPECT_TRUE(list->CallListFunction(scope, {"1", "2"}, result));
    EXPECT_EQ(2, result.i);
    list->Release();

    IABValueReference* keyword = scope->Lookup("AND");
    EXPECT_TRUE(keyword->IsKeyword());
    EXPECT_FALSE(keyword->IsFunction());
    keyword->Release();
}

// Worked through, "PI" gives 80 * 16 + 73 = 1353, and 1353 % 211 = 87. The byte 0xE4 counts as
// 0xFFFFFFE4; folding leaves 0x0FFFFF14, which is 176 modulo 211. Taken as unsigned it would be
// 228 % 211 = 17, a different bucket, so the signedness of the byte must stay as it is.
TEST(Scope, NameHash)
{
    // h = h * 16 + byte, folding the top four bits, modulo 211.
    EXPECT_EQ(static_cast<uint32_t>('A') % 211, CABScopeImpl::HashName("A", 1));
    EXPECT_EQ((static_cast<uint32_t>('P') * 16 + 'I') % 211, CABScopeImpl::HashName("PI", 2));
    // Bytes above 127 count as negative, which sets the top bits at once.
    EXPECT_EQ((0xFFFFFFE4u ^ 0xF0u ^ 0xF0000000u) % 211, CABScopeImpl::HashName("\xe4", 1));
}
