// Every creation, reset and release of a Direct3D device runs on one device thread. A caller
// fills a request, hands it over and waits until the thread has done it; one request is in
// flight at a time.
#pragma once

#include "d3d8/D3D8.h"
#include "win32/kernel/Sync.h"
#include "win32/kernel/Types.h"

#include <cstdint>
#include <vector>

class Device_;

struct DeviceCreateRecord {
    IDirect3D8* d3d;
    UINT adapter;
    D3DDEVTYPE type;
    HWND focusWindow;
    DWORD behaviorFlags;
    D3DPRESENT_PARAMETERS* present;
    IDirect3DDevice8** device;
};

enum : int32_t {
    DEVICE_REQUEST_CREATE = 0,
    DEVICE_REQUEST_RESET_ALL = 1,
    DEVICE_REQUEST_RESET = 2,
    DEVICE_REQUEST_RESET_TO_WINDOW = 3,
    DEVICE_REQUEST_RELEASE_ALL = 4,
    DEVICE_REQUEST_QUIT = 5,
};

// Lives on the requester's stack while the device thread works on it.
struct DeviceRequest {
    Device_* device = nullptr;
    HWND argument = nullptr;
    DeviceCreateRecord* create = nullptr;
    int32_t kind = 0;
    BYTE flag = 0;
    HRESULT result = 0;
};

class D3DDeviceList;

// The device thread: waits for a request, executes it, signals that it is done.
class CD3DResetThread {
public:
    explicit CD3DResetThread(D3DDeviceList& list) : m_list(list) {}
    DWORD Run();
    static DWORD WINAPI ThreadProc(LPVOID self);

private:
    D3DDeviceList& m_list;
};

class D3DDeviceList {
public:
    // Starts the device thread and returns once it runs. Where it cannot start (no memory for its
    // events or its thread, or the system refuses the thread), StartResult() says why, and every
    // request is answered with that.
    D3DDeviceList();
    D3DDeviceList(const D3DDeviceList&) = delete;
    D3DDeviceList& operator=(const D3DDeviceList&) = delete;
    // Asks the thread to quit and waits until it has ended. The devices are not deleted here.
    ~D3DDeviceList();

    HRESULT CreateDevice(DeviceCreateRecord* record);
    // Flag set: every device is reset to follow its window (size 0); clear: every device is
    // resized to the window, stopping at the first failure.
    HRESULT ResetAll(HWND window, bool followWindow);
    HRESULT ResetDevice(Device_* device);
    HRESULT ResetDeviceToWindow(Device_* device, HWND window);
    HRESULT ReleaseAll();

    // S_OK while the device thread runs; why it could not start otherwise (E_OUTOFMEMORY where
    // memory or the system's room for a thread ran short).
    HRESULT StartResult() const { return m_startResult; }

    // Hands a request to the device thread and waits for it; answers its result.
    HRESULT Submit(DeviceRequest& request);
    // On the device thread.
    void Execute(DeviceRequest& request);

    std::vector<Device_*> m_devices;
    CRITICAL_SECTION m_lock;
    HANDLE m_requestEvent;
    HANDLE m_doneEvent;
    HANDLE m_thread;
    DeviceRequest* m_pending;

private:
    CD3DResetThread m_worker;
    HRESULT m_startResult = S_OK;
};
