// The framework's scope and value reference.
#pragma once

#include "framework/core/IABScope.h"

#include <string>

class CABScopeImpl : public IABScope {
public:
    // A root scope (parent null) or a child holding one reference to its parent. The count starts
    // at 0: the creator adds the first reference.
    explicit CABScopeImpl(IABScope* parent = nullptr);

    void AddRef() override;
    void Release() override;
    IABScope* CreateChildScope() override;
    IABValueReference* Lookup(LPCSTR name) override;
    bool Contains(LPCSTR name) override;
    bool AddListFunction(LPCSTR name, uint32_t context, ABListFunction function, int minArguments,
                         int maxArguments) override;
    bool AddFunction(LPCSTR name, uint32_t context, ABSimpleFunction function) override;
    bool SetDouble(LPCSTR name, double value) override;
    bool SetFloat(LPCSTR name, float value) override;
    bool SetInt(LPCSTR name, int32_t value) override;
    bool SetValue(LPCSTR name, const ABTypedValue& value) override;

    struct Function {
        uint32_t context;
        ABSimpleFunction simple;
        ABListFunction list;
        int minArguments;
        int maxArguments;
    };
    // Value and function of an entry, for the value references.
    ABTypedValue& ValueAt(size_t index) { return m_values[index]; }
    size_t ValueCount() const { return m_values.size(); }
    const Function* FunctionAt(int32_t index) const;

    // The bucket of a name among the table's 211.
    static uint32_t HashName(const char* name, size_t length);

protected:
    ~CABScopeImpl() override;

private:
    struct Entry {
        uint32_t offset;
        uint32_t length;
        uint32_t next;  // 1-based entry number, 0 = end of the chain
    };
    static constexpr uint32_t kBuckets = 211;

    // The 1-based number of the newest entry of the name in this scope, or 0.
    uint32_t Find(LPCSTR name) const;

    long m_refs = 0;
    IABScope* m_parent;
    std::string m_names;
    uint32_t m_buckets[kBuckets] = {};
    std::vector<Entry> m_entries;
    std::vector<ABTypedValue> m_values;
    std::vector<Function> m_functions;
};

class CABValueReference : public IABValueReference {
public:
    // Holds one reference to the scope (added here) and starts with one reference of its own.
    CABValueReference(CABScopeImpl* scope, size_t valueIndex);

    void AddRef() override;
    void Release() override;
    IABScope* GetScope() override;
    void SetDouble(double value) override;
    void SetFloat(float value) override;
    void SetInt(int32_t value) override;
    void SetValue(const ABTypedValue& value) override;
    void GetValue(ABTypedValue& value) override;
    int32_t AsInt() override;
    float AsFloat() override;
    double AsDouble() override;
    bool AsBool() override;
    bool IsFunction() override;
    bool CallFunction(const ABTypedValue& argument, ABTypedValue& result) override;
    bool IsSimpleFunction() override;
    bool IsKeyword() override;
    bool GetArgumentRange(int& minArguments, int& maxArguments) override;
    bool CallListFunction(IABScope* scope, const std::vector<CString>& arguments, ABTypedValue& result) override;

protected:
    ~CABValueReference() override = default;

private:
    const CABScopeImpl::Function* FunctionRecord();

    long m_refs = 1;
    CABScopeImpl* m_scope;
    size_t m_index;
};
