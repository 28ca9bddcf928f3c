// IHierarchyContext: the context of a hierarchy, supplied by its data source. Its first argument
// is always the hierarchy; the context is also handed to INodeData::LoadChildren.
#pragma once

#include "mfc/StringT.h"
#include "win32/kernel/Types.h"

#include <vector>

class CHierarchy;

struct IHierarchyContext {
    virtual void Unused1() {}
    virtual void Unused2() {}
    virtual void Unused3() {}
    virtual void Unused4() {}
    virtual void Unused5() {}
    virtual void Unused6() {}
    virtual void Unused7() {}
    virtual void GetLanguageNames(CHierarchy* hierarchy, std::vector<CString>* out) = 0;
    virtual void Unused9() {}
    virtual void Unused10() {}
    virtual void GetLanguages(CHierarchy* hierarchy, WORD* defaultLanguage, std::vector<WORD>* languages) = 0;
    virtual bool AddLanguage(CHierarchy* hierarchy, WORD language) = 0;
    virtual bool RemoveLanguage(CHierarchy* hierarchy, WORD language) = 0;

protected:
    ~IHierarchyContext() = default;
};
