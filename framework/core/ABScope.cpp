/*
 * Stores named values and functions in nested scopes and hands out counted references to them.
 * Definitions go through SetValue, which adds an entry, its upper-case name and its value; Lookup
 * walks from a scope towards its root and wraps the entry it finds in a value reference. A
 * function is kept as a value holding an index into its scope's function table, so a call goes
 * from reference to value to function record. A value reference keeps its scope alive, and a child
 * scope keeps its parent alive.
 */
#include "framework/core/ABScope.h"

#include <cstring>
#include <new>

CABScopeImpl::CABScopeImpl(IABScope* parent) : m_parent(parent)
{
    if (m_parent) m_parent->AddRef();
}

CABScopeImpl::~CABScopeImpl()
{
    if (m_parent) m_parent->Release();
}

void CABScopeImpl::AddRef() { ++m_refs; }

void CABScopeImpl::Release()
{
    if (--m_refs == 0) delete this;
}

IABScope* CABScopeImpl::CreateChildScope()
{
    CABScopeImpl* child = new (std::nothrow) CABScopeImpl(this);
    if (child) child->AddRef();
    return child;
}

// Each byte shifts the hash by four bits; whatever reaches the top four bits is folded back lower
// down and cleared, so the next shift pushes nothing out. "AB" gives 65, then 65 * 16 + 66 = 1106,
// and 1106 % 211 puts it in bucket 51.
uint32_t CABScopeImpl::HashName(const char* name, size_t length)
{
    uint32_t h = 0;
    for (size_t i = 0; i < length; ++i) {
        h = h * 16 + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(name[i])));
        uint32_t g = h & 0xF0000000u;
        if (g != 0) h = h ^ (g >> 24) ^ g;
    }
    return h % kBuckets;
}

// Compares the bytes as they stand, while SetValue stores upper case, so a name has to come in
// upper case to be found. The chain runs from newest to oldest, which makes a later definition
// hide an earlier one.
uint32_t CABScopeImpl::Find(LPCSTR name) const
{
    if (!name) return 0;
    size_t length = std::strlen(name);
    for (uint32_t n = m_buckets[HashName(name, length)]; n != 0; n = m_entries[n - 1].next) {
        const Entry& e = m_entries[n - 1];
        if (e.length == length && std::memcmp(m_names.data() + e.offset, name, length) == 0) return n;
    }
    return 0;
}

// The cast relies on the whole parent chain being made of CABScopeImpl objects. The reference is
// bound to the scope that holds the entry, not to the one asked, and the caller has to release it.
IABValueReference* CABScopeImpl::Lookup(LPCSTR name)
{
    for (IABScope* scope = this; scope;) {
        auto* impl = static_cast<CABScopeImpl*>(scope);
        if (uint32_t n = impl->Find(name)) return new (std::nothrow) CABValueReference(impl, n - 1);
        scope = impl->m_parent;
    }
    return nullptr;
}

// Asks this scope alone; unlike Lookup it does not go on to the parents.
bool CABScopeImpl::Contains(LPCSTR name) { return Find(name) != 0; }

bool CABScopeImpl::AddListFunction(LPCSTR name, uint32_t context, ABListFunction function, int minArguments,
                                   int maxArguments)
{
    m_functions.push_back(Function{context, nullptr, function, minArguments, maxArguments});
    // The value carries the index of the record just added. Indexes from 0 up are functions;
    // negative numbers are left for keywords.
    return SetValue(name, ABTypedValue::Function(static_cast<int32_t>(m_functions.size() - 1)));
}

bool CABScopeImpl::AddFunction(LPCSTR name, uint32_t context, ABSimpleFunction function)
{
    m_functions.push_back(Function{context, function, nullptr, 0, 0});
    return SetValue(name, ABTypedValue::Function(static_cast<int32_t>(m_functions.size() - 1)));
}

bool CABScopeImpl::SetDouble(LPCSTR name, double value) { return SetValue(name, ABTypedValue::Double(value)); }
bool CABScopeImpl::SetFloat(LPCSTR name, float value) { return SetValue(name, ABTypedValue::Float(value)); }
bool CABScopeImpl::SetInt(LPCSTR name, int32_t value) { return SetValue(name, ABTypedValue::Int(value)); }

// Does not overwrite: a repeated name gets a new entry and value, and references made earlier keep
// their index and with it the old value.
bool CABScopeImpl::SetValue(LPCSTR name, const ABTypedValue& value)
{
    CString upper(name ? name : "");
    upper.MakeUpper();
    const uint32_t length = static_cast<uint32_t>(upper.GetLength());
    const uint32_t bucket = HashName(upper, length);
    // The offset has to be taken before the name is appended, and the bucket's old head becomes
    // the next link.
    m_entries.push_back(Entry{static_cast<uint32_t>(m_names.size()), length, m_buckets[bucket]});
    m_names.append(static_cast<const char*>(upper), length);
    m_names.push_back('\0');
    // The size after the push is the new entry's 1-based number, which leaves 0 free to mean an
    // empty bucket.
    m_buckets[bucket] = static_cast<uint32_t>(m_entries.size());
    // Entry n keeps its value at n - 1.
    m_values.resize(m_entries.size() - 1);
    m_values.push_back(value);
    return true;
}

// The pointer leads into a vector, so it holds only until the next function is added to the scope.
const CABScopeImpl::Function* CABScopeImpl::FunctionAt(int32_t index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_functions.size()) return nullptr;
    return &m_functions[static_cast<size_t>(index)];
}

CABValueReference::CABValueReference(CABScopeImpl* scope, size_t valueIndex) : m_scope(scope), m_index(valueIndex)
{
    if (m_scope) m_scope->AddRef();
}

void CABValueReference::AddRef()
{
    ++m_refs;
    if (m_scope) m_scope->AddRef();
}

// Gives back the scope reference that the constructor or the matching AddRef took. This comes
// first, because m_scope can't be read once the object has deleted itself.
void CABValueReference::Release()
{
    if (m_scope) m_scope->Release();
    if (--m_refs == 0) delete this;
}

IABScope* CABValueReference::GetScope() { return m_scope; }

void CABValueReference::SetDouble(double value) { SetValue(ABTypedValue::Double(value)); }
void CABValueReference::SetFloat(float value) { SetValue(ABTypedValue::Float(value)); }
void CABValueReference::SetInt(int32_t value) { SetValue(ABTypedValue::Int(value)); }

void CABValueReference::SetValue(const ABTypedValue& value)
{
    if (m_scope && m_index < m_scope->ValueCount()) m_scope->ValueAt(m_index) = value;
}

void CABValueReference::GetValue(ABTypedValue& value)
{
    if (m_scope && m_index < m_scope->ValueCount()) value = m_scope->ValueAt(m_index);
    else value = ABTypedValue();
}

// Fractions are cut towards zero: 2.9 gives 2 and -2.9 gives -2. Functions and keywords give 0.
int32_t CABValueReference::AsInt()
{
    ABTypedValue v;
    GetValue(v);
    switch (v.type) {
    case AB_TYPE_INT: return v.i;
    case AB_TYPE_FLOAT: return static_cast<int32_t>(v.f);
    case AB_TYPE_DOUBLE: return static_cast<int32_t>(v.d);
    case AB_TYPE_BOOL: return v.b ? 1 : 0;
    default: return 0;
    }
}

float CABValueReference::AsFloat() { return static_cast<float>(AsDouble()); }

double CABValueReference::AsDouble()
{
    ABTypedValue v;
    GetValue(v);
    switch (v.type) {
    case AB_TYPE_INT: return v.i;
    case AB_TYPE_FLOAT: return v.f;
    case AB_TYPE_DOUBLE: return v.d;
    case AB_TYPE_BOOL: return v.b ? 1.0 : 0.0;
    default: return 0.0;
    }
}

bool CABValueReference::AsBool()
{
    ABTypedValue v;
    GetValue(v);
    switch (v.type) {
    case AB_TYPE_INT: return v.i != 0;
    case AB_TYPE_FLOAT: return v.f != 0.0f;
    case AB_TYPE_DOUBLE: return v.d != 0.0;
    case AB_TYPE_BOOL: return v.b;
    default: return false;
    }
}

bool CABValueReference::IsFunction()
{
    ABTypedValue v;
    GetValue(v);
    return v.type == AB_TYPE_FUNCTION && v.function >= 0;
}

const CABScopeImpl::Function* CABValueReference::FunctionRecord()
{
    if (!IsFunction()) return nullptr;
    ABTypedValue v;
    GetValue(v);
    return m_scope->FunctionAt(v.function);
}

bool CABValueReference::CallFunction(const ABTypedValue& argument, ABTypedValue& result)
{
    const CABScopeImpl::Function* f = FunctionRecord();
    if (!f || !f->simple) return false;
    return f->simple(f->context, argument, result);
}

bool CABValueReference::IsSimpleFunction()
{
    const CABScopeImpl::Function* f = FunctionRecord();
    return f && f->simple;
}

bool CABValueReference::IsKeyword()
{
    ABTypedValue v;
    GetValue(v);
    return v.type == AB_TYPE_FUNCTION && v.function < 0;
}

bool CABValueReference::GetArgumentRange(int& minArguments, int& maxArguments)
{
    if (!m_scope) return false;
    const CABScopeImpl::Function* f = FunctionRecord();
    if (!f) return false;
    // A simple function takes exactly one argument, whatever its record's range fields say. On a
    // false return both outputs stay as they were.
    if (f->simple) {
        minArguments = maxArguments = 1;
    } else {
        minArguments = f->minArguments;
        maxArguments = f->maxArguments;
    }
    return true;
}

bool CABValueReference::CallListFunction(IABScope* scope, const std::vector<CString>& arguments, ABTypedValue& result)
{
    if (!m_scope) return false;
    const CABScopeImpl::Function* f = FunctionRecord();
    if (!f || !f->list) return false;
    // The function works on its own list, so the caller's arguments stay unchanged.
    std::vector<CString> copy(arguments);
    return f->list(f->context, scope, copy, result);
}
