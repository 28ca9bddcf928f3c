/*
 * Backs IStream with a block of global memory. CreateStreamOnHGlobal puts the caller's block, or a
 * new empty one, into a SharedBlock and wraps it in an HGlobalStream; Clone adds streams over the
 * same SharedBlock, each with its own position. Reads and writes hold the shared mutex and lock
 * the global block just for the copy, since a growing write may replace the handle. The block
 * outlives the last stream unless delete-on-release was asked for.
 */
#include "com/Stream.h"

#include "com/ComObject.h"
#include "win32/kernel/GlobalMemory.h"
#include "win32/kernel/LastError.h"

#include <algorithm>
#include <memory>
#include <mutex>

namespace {

// The block and the size that all clones of a memory stream share.
struct SharedBlock {
    HGLOBAL mem = nullptr;
    ULONGLONG size = 0;  // the stream's size; the block may be larger
    bool deleteOnRelease = false;
    // Guards `mem`, `size` and the position of each stream over the block. It is not recursive, so
    // code that holds it must not call Read or Write.
    std::mutex mutex;

    ~SharedBlock()
    {
        if (deleteOnRelease)
            GlobalFree(mem);
    }

    // Makes room for `needed` bytes, growing geometrically so that many small writes stay cheap.
    bool reserve(ULONGLONG needed)
    {
        SIZE_T capacity = GlobalSize(mem);
        if (needed <= capacity)
            return true;
        // The limit keeps the cast to SIZE_T lossless and the sum below from wrapping: capacity is
        // less than `needed` here, so one and a half times it still fits.
        if (needed > SIZE_MAX / 2)
            return false;
        // With a capacity of 100, needing 101 bytes gives 150, while needing 400 gives exactly
        // 400.
        SIZE_T grown = std::max<SIZE_T>(static_cast<SIZE_T>(needed), capacity + capacity / 2);
        HGLOBAL moved = GlobalReAlloc(mem, grown, GMEM_MOVEABLE);
        if (!moved)
            return false;
        mem = moved;  // a fixed block gets a new handle when it moves
        return true;
    }

    // Bytes between the old and a larger new size read as zeros.
    bool resize(ULONGLONG newSize)
    {
        // Shrinking leaves the block alone, so old bytes stay behind `size`; clearing on growth
        // hides them. Going from 100 to 40 to 60 zeroes bytes 40 to 59.
        if (newSize > size) {
            if (!reserve(newSize))
                return false;
            auto* data = static_cast<BYTE*>(GlobalLock(mem));
            std::memset(data + size, 0, static_cast<size_t>(newSize - size));
            GlobalUnlock(mem);
        }
        size = newSize;
        return true;
    }
};

class HGlobalStream final : public korvelin::com::ComObject<IStream, IID_ISequentialStream, IID_IStream> {
public:
    explicit HGlobalStream(std::shared_ptr<SharedBlock> block, ULONGLONG position = 0)
        : block_(std::move(block)), position_(position)
    {
    }

    HGLOBAL handle() const { return block_->mem; }

    HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override
    {
        if (!pv)
            return STG_E_INVALIDPOINTER;
        std::lock_guard<std::mutex> lock(block_->mutex);
        ULONG n = 0;
        // After a seek past the end the unsigned subtraction would wrap, so the test comes first;
        // such a read gives zero bytes and S_OK.
        if (position_ < block_->size)
            n = static_cast<ULONG>(std::min<ULONGLONG>(cb, block_->size - position_));
        if (n > 0) {
            auto* data = static_cast<const BYTE*>(GlobalLock(block_->mem));
            std::memcpy(pv, data + position_, n);
            GlobalUnlock(block_->mem);
            position_ += n;
        }
        if (pcbRead)
            *pcbRead = n;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* pcbWritten) override
    {
        if (pcbWritten)
            *pcbWritten = 0;
        if (!pv)
            return STG_E_INVALIDPOINTER;
        if (cb == 0)
            return S_OK;
        std::lock_guard<std::mutex> lock(block_->mutex);
        ULONGLONG end = position_ + cb;
        // A write past the end gets its gap zeroed by resize: size 10, position 20 and 5 bytes
        // give size 25, with bytes 10 to 19 zero.
        if (end > block_->size && !block_->resize(end))
            return STG_E_MEDIUMFULL;
        auto* data = static_cast<BYTE*>(GlobalLock(block_->mem));
        std::memcpy(data + position_, pv, cb);
        GlobalUnlock(block_->mem);
        position_ = end;
        if (pcbWritten)
            *pcbWritten = cb;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override
    {
        std::lock_guard<std::mutex> lock(block_->mutex);
        LONGLONG base = 0;
        switch (origin) {
        case STREAM_SEEK_SET: base = 0; break;
        case STREAM_SEEK_CUR: base = static_cast<LONGLONG>(position_); break;
        case STREAM_SEEK_END: base = static_cast<LONGLONG>(block_->size); break;
        default: return STG_E_INVALIDFUNCTION;
        }
        LONGLONG target = 0;
        // A failed seek leaves the position unchanged. Landing past the end is allowed; size 100
        // with STREAM_SEEK_END and -10 gives 90.
        if (__builtin_add_overflow(base, move.QuadPart, &target) || target < 0)
            return STG_E_INVALIDFUNCTION;
        position_ = static_cast<ULONGLONG>(target);
        if (newPosition)
            newPosition->QuadPart = position_;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER newSize) override
    {
        std::lock_guard<std::mutex> lock(block_->mutex);
        return block_->resize(newSize.QuadPart) ? S_OK : STG_E_MEDIUMFULL;
    }

    HRESULT STDMETHODCALLTYPE CopyTo(IStream* target, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                                     ULARGE_INTEGER* pcbWritten) override
    {
        if (!target)
            return STG_E_INVALIDPOINTER;
        ULONGLONG read = 0, written = 0;
        BYTE buffer[16384];
        HRESULT hr = S_OK;
        // Read drops the mutex before the target is written, so the target may be a clone over the
        // same block. A copy of 40000 bytes goes as 16384, 16384 and 7232.
        while (read < cb.QuadPart) {
            ULONG chunk = static_cast<ULONG>(std::min<ULONGLONG>(sizeof buffer, cb.QuadPart - read));
            ULONG got = 0;
            hr = Read(buffer, chunk, &got);
            if (FAILED(hr) || got == 0)
                break;
            read += got;
            ULONG put = 0;
            hr = target->Write(buffer, got, &put);
            written += put;
            if (FAILED(hr))
                break;
        }
        if (pcbRead)
            pcbRead->QuadPart = read;
        if (pcbWritten)
            pcbWritten->QuadPart = written;
        return hr;
    }

    // Writes land in the block at once, so there is nothing left to commit, and Revert undoes
    // nothing.
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Revert() override { return S_OK; }
    // Memory streams offer no region locking.
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }

    HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD) override
    {
        if (!stat)
            return STG_E_INVALIDPOINTER;
        std::memset(stat, 0, sizeof *stat);
        stat->type = STGTY_STREAM;
        std::lock_guard<std::mutex> lock(block_->mutex);
        stat->cbSize.QuadPart = block_->size;
        stat->grfMode = STGM_READWRITE;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Clone(IStream** clone) override
    {
        if (!clone)
            return STG_E_INVALIDPOINTER;
        std::lock_guard<std::mutex> lock(block_->mutex);
        *clone = new (std::nothrow) HGlobalStream(block_, position_);
        return *clone ? S_OK : E_OUTOFMEMORY;
    }

private:
    ~HGlobalStream() override = default;

    std::shared_ptr<SharedBlock> block_;
    ULONGLONG position_;
};

}  // namespace

STDAPI CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, LPSTREAM* ppstm)
{
    if (!ppstm)
        return E_INVALIDARG;
    *ppstm = nullptr;
    auto block = std::make_shared<SharedBlock>();
    if (hGlobal) {
        // GlobalSize gives 0 for an empty block as well as for a bad handle, so the last error is
        // cleared first to tell them apart.
        SetLastError(ERROR_SUCCESS);
        SIZE_T size = GlobalSize(hGlobal);
        if (size == 0 && GetLastError() == ERROR_INVALID_HANDLE)
            return E_INVALIDARG;
        block->mem = hGlobal;
        block->size = size;
    } else {
        block->mem = GlobalAlloc(GMEM_MOVEABLE, 0);
        if (!block->mem)
            return E_OUTOFMEMORY;
    }
    // Set after the checks above, so that a rejected handle is not freed with `block` and stays
    // with the caller.
    block->deleteOnRelease = fDeleteOnRelease != FALSE;
    *ppstm = new (std::nothrow) HGlobalStream(std::move(block));
    return *ppstm ? S_OK : E_OUTOFMEMORY;
}

STDAPI GetHGlobalFromStream(LPSTREAM pstm, HGLOBAL* phglobal)
{
    if (!phglobal)
        return E_INVALIDARG;
    *phglobal = nullptr;
    // A null pointer also casts to null and so ends as E_INVALIDARG.
    auto* stream = dynamic_cast<HGlobalStream*>(pstm);
    if (!stream)
        return E_INVALIDARG;
    *phglobal = stream->handle();
    return S_OK;
}
