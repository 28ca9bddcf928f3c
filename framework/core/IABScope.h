// Named-value scopes: reference-counted symbol tables of typed values and functions with an
// optional parent, and the value references that a lookup hands out. The formula evaluator looks
// names up in a scope; numeric edits evaluate their text in the application's global scope.
#pragma once

#include "mfc/StringT.h"
#include "win32/kernel/Types.h"

#include <cstdint>
#include <vector>

// Types of a typed value.
constexpr uint32_t AB_TYPE_NONE = 0;  // an error result
constexpr uint32_t AB_TYPE_INT = 1;
constexpr uint32_t AB_TYPE_FLOAT = 2;
constexpr uint32_t AB_TYPE_DOUBLE = 3;
constexpr uint32_t AB_TYPE_BOOL = 4;
constexpr uint32_t AB_TYPE_FUNCTION = 5;

struct ABTypedValue {
    uint32_t type = AB_TYPE_NONE;
    union {
        int32_t i;
        float f;
        double d;
        bool b;
        // AB_TYPE_FUNCTION: an index into the scope's function table, or, when negative, an
        // operator keyword whose token number is the index negated.
        int32_t function;
    };
    ABTypedValue() : d(0.0) {}

    static ABTypedValue Int(int32_t v)
    {
        ABTypedValue t;
        t.type = AB_TYPE_INT;
        t.i = v;
        return t;
    }
    static ABTypedValue Float(float v)
    {
        ABTypedValue t;
        t.type = AB_TYPE_FLOAT;
        t.f = v;
        return t;
    }
    static ABTypedValue Double(double v)
    {
        ABTypedValue t;
        t.type = AB_TYPE_DOUBLE;
        t.d = v;
        return t;
    }
    static ABTypedValue Bool(bool v)
    {
        ABTypedValue t;
        t.type = AB_TYPE_BOOL;
        t.b = v;
        return t;
    }
    static ABTypedValue Function(int32_t index)
    {
        ABTypedValue t;
        t.type = AB_TYPE_FUNCTION;
        t.function = index;
        return t;
    }
};
static_assert(sizeof(ABTypedValue) == 16, "type and an 8-byte aligned value");

struct IABScope;

// A function of one argument: (context, argument, result).
typedef bool (*ABSimpleFunction)(uint32_t context, const ABTypedValue& argument, ABTypedValue& result);
// A function of a list of argument texts, evaluated by the function itself in the calling scope.
typedef bool (*ABListFunction)(uint32_t context, IABScope* scope, const std::vector<CString>& arguments,
                               ABTypedValue& result);

struct IABValueReference;

struct IABScope {
    virtual void AddRef() = 0;
    virtual void Release() = 0;
    // A new scope (one reference for the caller) whose parent is this scope.
    virtual IABScope* CreateChildScope() = 0;
    // Searches this scope, then each parent; a new reference to the first entry found, or null.
    // Names are stored in upper case and searched exactly as given.
    virtual IABValueReference* Lookup(LPCSTR name) = 0;
    // This scope only.
    virtual bool Contains(LPCSTR name) = 0;
    virtual bool AddListFunction(LPCSTR name, uint32_t context, ABListFunction function, int minArguments,
                                 int maxArguments) = 0;
    virtual bool AddFunction(LPCSTR name, uint32_t context, ABSimpleFunction function) = 0;
    virtual bool SetDouble(LPCSTR name, double value) = 0;
    virtual bool SetFloat(LPCSTR name, float value) = 0;
    virtual bool SetInt(LPCSTR name, int32_t value) = 0;
    // Defines the name; a name defined again shadows its earlier value.
    virtual bool SetValue(LPCSTR name, const ABTypedValue& value) = 0;

protected:
    virtual ~IABScope() = default;
};

struct IABValueReference {
    virtual void AddRef() = 0;
    virtual void Release() = 0;
    // The scope that holds the entry (no reference added).
    virtual IABScope* GetScope() = 0;
    virtual void SetDouble(double value) = 0;
    virtual void SetFloat(float value) = 0;
    virtual void SetInt(int32_t value) = 0;
    virtual void SetValue(const ABTypedValue& value) = 0;
    virtual void GetValue(ABTypedValue& value) = 0;
    virtual int32_t AsInt() = 0;
    virtual float AsFloat() = 0;
    virtual double AsDouble() = 0;
    virtual bool AsBool() = 0;
    virtual bool IsFunction() = 0;
    virtual bool CallFunction(const ABTypedValue& argument, ABTypedValue& result) = 0;
    virtual bool IsSimpleFunction() = 0;
    virtual bool IsKeyword() = 0;
    virtual bool GetArgumentRange(int& minArguments, int& maxArguments) = 0;
    virtual bool CallListFunction(IABScope* scope, const std::vector<CString>& arguments, ABTypedValue& result) = 0;

protected:
    virtual ~IABValueReference() = default;
};
