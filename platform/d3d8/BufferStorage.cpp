/*
 * Tracks changes to the memory copy as one byte range, which locks for writing widen and an upload
 * empties. Two distant writes therefore also send the bytes between them.
 */
#include "d3d8/BufferStorage.h"

#include "d3d8/Device.h"

#include <algorithm>

namespace korvelin::d3d {

HRESULT BufferStorage::Lock(UINT offset, UINT size, BYTE** data, DWORD flags)
{
    if (!data)
        return D3DERR_INVALIDCALL;
    *data = nullptr;
    const UINT length = Length();
    if (offset > length || (offset == length && length > 0 && size > 0))
        return D3DERR_INVALIDCALL;
    if (size == 0)
        size = length - offset;
    // Compared by subtraction because offset + size could wrap. With length 100 and offset 60,
    // size 0 has become 40 and passes, while 41 is refused.
    if (size > length - offset)
        return D3DERR_INVALIDCALL;
    ++locks_;
    if (!(flags & D3DLOCK_READONLY) && size > 0) {
        dirtyBegin_ = std::min(dirtyBegin_, offset);
        dirtyEnd_ = std::max(dirtyEnd_, offset + size);
        ++version_;
    }
    *data = data_.data() + offset;
    return D3D_OK;
}

HRESULT BufferStorage::Unlock()
{
    if (locks_ == 0)
        return D3DERR_INVALIDCALL;
    --locks_;
    ++version_;  // writes happen between lock and unlock
    return D3D_OK;
}

GLuint BufferStorage::Prepare(Device& device)
{
    // Uploads go through the copy-write target so that no vertex-array binding changes.
    if (!buffer_ || specifyAgain_) {
        if (!buffer_)
            glGenBuffers(1, &buffer_);
        glBindBuffer(GL_COPY_WRITE_BUFFER, buffer_);
        glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(data_.size()), data_.data(),
                     dynamic_ ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
        specifyAgain_ = false;
        // A begin at the length and an end of 0 mean nothing is dirty; the next writing lock's min
        // and max replace both with its own bounds.
        dirtyBegin_ = Length();
        dirtyEnd_ = 0;
        device.AwaitQuestion(*this);
    } else if (dirtyBegin_ < dirtyEnd_) {
        glBindBuffer(GL_COPY_WRITE_BUFFER, buffer_);
        glBufferSubData(GL_COPY_WRITE_BUFFER, dirtyBegin_, dirtyEnd_ - dirtyBegin_, data_.data() + dirtyBegin_);
        dirtyBegin_ = Length();
        dirtyEnd_ = 0;
        device.AwaitQuestion(*this);
    }
    return buffer_;
}

void BufferStorage::Release(Device& device)
{
    device.ForgetUnasked(*this);
    if (buffer_)
        device.DeleteGlBuffer(buffer_);
    // With the name cleared, a later Prepare generates a new buffer and uploads all bytes.
    buffer_ = 0;
}

}  // namespace korvelin::d3d
