// Reference counting shared by the objects a device hands out.
//
// Two counts: the COM count of the program's references, and an internal count of the
// device's own bindings (textures on stages, streams, render targets). Only COM references keep
// the device alive, so a device released by the program goes away even while it still has
// objects bound; the object itself lives until both counts are zero.
#pragma once

#include "d3d8/Device.h"

#include <atomic>

namespace korvelin::d3d {

template <class Interface>
class DeviceChild : public Interface {
public:
    ULONG AddRef() override
    {
        const ULONG n = ++refs_;
        if (n == 1)
            device_->AddRef();  // an object owned by the device handed out again
        return n;
    }

    ULONG Release() override
    {
        const ULONG n = --refs_;
        if (n == 0) {
            Device* device = device_;
            if (internal_.load() == 0)
                delete this;
            device->Release();
        }
        return n;
    }

    void AddInternalRef() { ++internal_; }
    void ReleaseInternalRef()
    {
        if (--internal_ == 0 && refs_.load() == 0)
            delete this;
    }

    ULONG ComRefs() const { return refs_.load(); }
    Device* OwningDevice() const { return device_; }

protected:
    // `comRefs` 1 for an object handed to the program at creation, 0 for one the device owns
    // (it then holds an internal reference).
    DeviceChild(Device* device, ULONG comRefs, ULONG internalRefs) : device_(device), refs_(comRefs), internal_(internalRefs)
    {
        if (comRefs)
            device_->AddRef();
    }
    virtual ~DeviceChild() = default;

    Device* device_;

private:
    std::atomic<ULONG> refs_;
    std::atomic<ULONG> internal_;
};

}  // namespace korvelin::d3d
