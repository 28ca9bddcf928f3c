// Memory of a vertex or index buffer, mirrored into an OpenGL buffer.
//
// Locks hand out the memory copy; the changed byte range reaches OpenGL the next time the buffer
// is drawn from, so locking never needs the context.
#pragma once

#include "d3d8/D3D8Types.h"
#include "d3d8/Gl.h"
#include "d3d8/UnaskedStorage.h"

#include <cstdint>
#include <vector>

namespace korvelin::d3d {

class Device;

class BufferStorage final : public UnaskedStorage {
public:
    BufferStorage(UINT length, bool dynamic) : data_(length), dynamic_(dynamic), dirtyBegin_(0), dirtyEnd_(length) {}

    UINT Length() const { return static_cast<UINT>(data_.size()); }
    const BYTE* Data() const { return data_.data(); }
    // Bumped whenever the contents may have changed.
    uint64_t Version() const { return version_; }

    // Direct3D 8 lock semantics: offset and size 0 lock everything; size 0 locks to the end.
    HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags);
    HRESULT Unlock();

    // The OpenGL buffer with the changed bytes uploaded; the context must be current. The bytes
    // stay in memory: a buffer whose storage or upload OpenGL ran short of memory for is
    // specified again whole by the next call.
    GLuint Prepare(Device& device);
    // Hands the OpenGL buffer to the device for deletion.
    void Release(Device& device);

    void SpecifyAgain() override { specifyAgain_ = true; }
    void Confirmed() override {}

private:
    std::vector<BYTE> data_;
    bool dynamic_;
    GLuint buffer_ = 0;
    UINT dirtyBegin_;
    UINT dirtyEnd_;
    int locks_ = 0;
    bool specifyAgain_ = false;
    uint64_t version_ = 1;
};

}  // namespace korvelin::d3d
