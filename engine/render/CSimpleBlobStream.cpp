/*
 * Serves a fixed block of memory through IStream, for reading only: Read and Seek move a position
 * over the bytes, while the writing, locking and commit calls report success and change nothing.
 * The position must never pass the size, since Read subtracts one from the other without a check;
 * Seek and Read both keep to this. Clones share the bytes and hold a reference to the stream they
 * came from, so the block outlives them.
 */
#include "engine/render/CSimpleBlobStream.h"

#include <algorithm>
#include <cstring>
#include <new>

CSimpleBlobStream::CSimpleBlobStream(const void* data, uint32_t size, bool ownsData)
    : m_data(static_cast<const uint8_t*>(data)),
      m_size(size),
      m_position(0),
      m_refCount(1),
      m_ownsData(ownsData),
      m_parent(nullptr)
{
}

CSimpleBlobStream::CSimpleBlobStream(CSimpleBlobStream* parent, uint32_t position)
    : m_data(parent->m_data), m_size(parent->m_size), m_position(position), m_refCount(1), m_ownsData(false),
      m_parent(parent)
{
    parent->AddRef();
}

CSimpleBlobStream::~CSimpleBlobStream()
{
    // A clone never owns the block; it only lets go of the parent, whose own destruction may then
    // free the bytes.
    if (m_ownsData)
        delete[] m_data;
    if (m_parent)
        m_parent->Release();
}

CSimpleBlobStream* CSimpleBlobStream::Create(const void* data, uint32_t size, bool ownsData)
{
    return new (std::nothrow) CSimpleBlobStream(data, size, ownsData);
}

HRESULT CSimpleBlobStream::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_ISequentialStream || riid == IID_IStream) {
        *object = static_cast<IStream*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG CSimpleBlobStream::AddRef()
{
    return ++m_refCount;
}

ULONG CSimpleBlobStream::Release()
{
    // The count is copied first because the object is gone after the delete.
    const ULONG left = --m_refCount;
    if (left == 0)
        delete this;
    return left;
}

HRESULT CSimpleBlobStream::Read(void* pv, ULONG cb, ULONG* pcbRead)
{
    // A read past the end is cut short and still succeeds, so callers must look at the count: at
    // the end it is 0.
    const uint32_t n = std::min<uint32_t>(cb, m_size - m_position);
    if (n && pv)
        std::memcpy(pv, m_data + m_position, n);
    m_position += n;
    if (pcbRead)
        *pcbRead = n;
    return S_OK;
}

HRESULT CSimpleBlobStream::Write(const void*, ULONG, ULONG* pcbWritten)
{
    if (pcbWritten)
        *pcbWritten = 0;
    return S_OK;
}

HRESULT CSimpleBlobStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position)
{
    // The move counts as an unsigned 32-bit number, so backward moves wrap round.
    const uint32_t offset = move.u.LowPart;
    // Any origin other than current or end counts from the start.
    uint32_t base = 0;
    if (origin == STREAM_SEEK_CUR)
        base = m_position;
    else if (origin == STREAM_SEEK_END)
        base = m_size;
    // With size 100 and position 40, a move of -10 is 4294967286 and the sum wraps to 30. A move
    // of -50 wraps to a huge number, fails the test and leaves the position alone.
    const uint32_t target = base + offset;
    if (target > m_size)
        return E_FAIL;
    m_position = target;
    if (position)
        position->QuadPart = m_position;
    return S_OK;
}

HRESULT CSimpleBlobStream::SetSize(ULARGE_INTEGER)
{
    return S_OK;
}

HRESULT CSimpleBlobStream::CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER* read, ULARGE_INTEGER* written)
{
    if (read)
        read->QuadPart = 0;
    if (written)
        written->QuadPart = 0;
    return S_OK;
}

HRESULT CSimpleBlobStream::Commit(DWORD)
{
    return S_OK;
}

HRESULT CSimpleBlobStream::Revert()
{
    return S_OK;
}

HRESULT CSimpleBlobStream::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD)
{
    return S_OK;
}

HRESULT CSimpleBlobStream::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD)
{
    return S_OK;
}

HRESULT CSimpleBlobStream::Stat(STATSTG* stat, DWORD)
{
    if (!stat)
        return E_POINTER;
    std::memset(stat, 0, sizeof *stat);
    stat->type = STGTY_LOCKBYTES;
    stat->cbSize.QuadPart = m_size;
    return S_OK;
}

HRESULT CSimpleBlobStream::Clone(IStream** stream)
{
    if (!stream)
        return E_POINTER;
    *stream = new (std::nothrow) CSimpleBlobStream(m_parent ? m_parent : this, m_position);
    return *stream ? S_OK : E_OUTOFMEMORY;
}
