// The IUnknown part of an object that the layers hand out behind one interface: QueryInterface
// answers IID_IUnknown and the interface ids given (the interface and the ones it derives from),
// references are counted from 1 at creation, and the last Release deletes the object.
//
//     class Buffer final : public korvelin::com::ComObject<ID3DXBuffer, IID_ID3DXBuffer> { ... };
#pragma once

#include "com/Unknown.h"

#include <atomic>

namespace korvelin::com {

template <class Interface, const IID&... Ids>
class ComObject : public Interface {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (riid == IID_IUnknown || ((riid == Ids) || ...)) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --m_references;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    ComObject() = default;
    virtual ~ComObject() = default;
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

private:
    std::atomic<ULONG> m_references{1};
};

}  // namespace korvelin::com
