// Structured storage in memory: a tree of named storages and streams behind IStorage.
//
// Storages made without a file name are temporary: they live in memory and vanish with their last
// reference, which is what the rich-text control's object callbacks ask for. Compound files on
// disk are not written here; asking for a named one fails with STG_E_INVALIDFUNCTION.
#pragma once

#include "com/Stream.h"

constexpr DWORD STGM_DIRECT = 0x00000000;
constexpr DWORD STGM_TRANSACTED = 0x00010000;
constexpr DWORD STGM_SIMPLE = 0x08000000;
constexpr DWORD STGM_SHARE_DENY_NONE = 0x00000040;
constexpr DWORD STGM_SHARE_DENY_READ = 0x00000030;
constexpr DWORD STGM_SHARE_DENY_WRITE = 0x00000020;
constexpr DWORD STGM_SHARE_EXCLUSIVE = 0x00000010;
constexpr DWORD STGM_PRIORITY = 0x00040000;
constexpr DWORD STGM_DELETEONRELEASE = 0x04000000;
constexpr DWORD STGM_CREATE = 0x00001000;
constexpr DWORD STGM_CONVERT = 0x00020000;
constexpr DWORD STGM_FAILIFTHERE = 0x00000000;

constexpr DWORD STGFMT_STORAGE = 0;
constexpr DWORD STGFMT_FILE = 3;
constexpr DWORD STGFMT_ANY = 4;
constexpr DWORD STGFMT_DOCFILE = 5;

constexpr HRESULT STG_E_INVALIDNAME = static_cast<HRESULT>(0x800300FC);
constexpr HRESULT STG_E_INVALIDFLAG = static_cast<HRESULT>(0x800300FF);

// {0000000B-0000-0000-C000-000000000046}
inline constexpr IID IID_IStorage = {0x0000000B, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Element names have at most 31 characters, none of them '\', '/', ':' or '!', and compare
// without regard to case. Elements are opened and created with STGM_SHARE_EXCLUSIVE; creating
// needs write access to the parent; an existing name is replaced only with STGM_CREATE.
struct IStorage : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE CreateStream(const OLECHAR* pwcsName, DWORD grfMode, DWORD reserved1,
                                                   DWORD reserved2, IStream** ppstm) = 0;
    virtual HRESULT STDMETHODCALLTYPE OpenStream(const OLECHAR* pwcsName, void* reserved1, DWORD grfMode,
                                                 DWORD reserved2, IStream** ppstm) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateStorage(const OLECHAR* pwcsName, DWORD grfMode, DWORD reserved1,
                                                    DWORD reserved2, IStorage** ppstg) = 0;
    virtual HRESULT STDMETHODCALLTYPE OpenStorage(const OLECHAR* pwcsName, IStorage* pstgPriority, DWORD grfMode,
                                                  void* snbExclude, DWORD reserved, IStorage** ppstg) = 0;

protected:
    ~IStorage() = default;
};
typedef IStorage* LPSTORAGE;

struct STGOPTIONS {
    USHORT usVersion;
    USHORT reserved;
    ULONG ulSectorSize;
    const WCHAR* pwcsTemplateFile;
};
typedef void* PSECURITY_DESCRIPTOR;

// A new root storage. Without a name it is a temporary storage in memory (as if
// STGM_DELETEONRELEASE were given); `grfMode` must allow writing; `stgfmt` is STGFMT_STORAGE or
// STGFMT_DOCFILE; `riid` IID_IStorage or IID_IUnknown.
STDAPI StgCreateStorageEx(const WCHAR* pwcsName, DWORD grfMode, DWORD stgfmt, DWORD grfAttrs,
                          STGOPTIONS* pStgOptions, PSECURITY_DESCRIPTOR pSecurityDescriptor, REFIID riid,
                          void** ppObjectOpen);
