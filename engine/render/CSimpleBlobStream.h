// A COM stream over a block of memory, for decoders that read images from streams.
#pragma once

#include "com/Stream.h"

#include <cstdint>

class CSimpleBlobStream : public IStream {
public:
    // The stream reads `size` bytes at `data`; with ownsData the block (allocated with new[]) is
    // deleted with the stream.
    CSimpleBlobStream(const void* data, uint32_t size, bool ownsData);
    // A stream over the parent's bytes that keeps the parent alive.
    CSimpleBlobStream(CSimpleBlobStream* parent, uint32_t position);
    // A new stream, or null when memory runs out.
    static CSimpleBlobStream* Create(const void* data, uint32_t size, bool ownsData);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override;
    HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override;
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER size) override;
    HRESULT STDMETHODCALLTYPE CopyTo(IStream* target, ULARGE_INTEGER cb, ULARGE_INTEGER* read,
                                     ULARGE_INTEGER* written) override;
    HRESULT STDMETHODCALLTYPE Commit(DWORD flags) override;
    HRESULT STDMETHODCALLTYPE Revert() override;
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD type) override;
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD type) override;
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD flags) override;
    // A second stream over the same bytes at the same position (never owning them).
    HRESULT STDMETHODCALLTYPE Clone(IStream** stream) override;

private:
    virtual ~CSimpleBlobStream();

    const uint8_t* m_data;
    uint32_t m_size;
    uint32_t m_position;
    ULONG m_refCount;
    bool m_ownsData;
    CSimpleBlobStream* m_parent;
};
