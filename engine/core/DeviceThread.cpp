/*
 * Runs Direct3D device calls on one worker thread behind blocking methods. Each of these fills a
 * request on its own stack and passes it to Submit, which publishes it in m_pending under m_lock,
 * sets the request event and waits for the done event. Run wakes, has Execute do the work and
 * store the result, and sets the done event. The constructor waits until the thread runs, and the
 * destructor has it quit before the events are closed.
 */
#include "engine/core/DeviceThread.h"

#include "engine/core/Device_.h"
#include "engine/core/EngineCriticalSection.h"
#include "win32/kernel/KernelObject.h"
#include "win32/kernel/LastError.h"
#include "win32/kernel/Threads.h"
#include "win32/kernel/Wait.h"

DWORD WINAPI CD3DResetThread::ThreadProc(LPVOID self)
{
    return static_cast<CD3DResetThread*>(self)->Run();
}

DWORD CD3DResetThread::Run()
{
    // Answers the constructor's wait, which uses up this signal, so the first Submit cannot take
    // it for its own.
    SetEvent(m_list.m_doneEvent);
    for (;;) {
        if (WaitForSingleObject(m_list.m_requestEvent, INFINITE) != WAIT_OBJECT_0)
            return 1;
        // Read without m_lock: the submitter holds that lock and waits, so the pointer and the
        // request stay valid until the done event is set.
        DeviceRequest* request = m_list.m_pending;
        if (request && request->kind == DEVICE_REQUEST_QUIT) {
            // The quit request needs its answer too, or the destructor would never come back from
            // Submit.
            SetEvent(m_list.m_doneEvent);
            return 0;
        }
        if (request)
            m_list.Execute(*request);
        SetEvent(m_list.m_doneEvent);
    }
}

namespace {

// What a kernel call that could not make an event or start a thread said, as the engine answers it.
HRESULT StartFailure(DWORD error)
{
    // ERROR_SUCCESS counts as a lack of memory because HRESULT_FROM_WIN32 would turn it into S_OK,
    // and the failed start would look like a success.
    if (error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY || error == ERROR_SUCCESS)
        return E_OUTOFMEMORY;
    return HRESULT_FROM_WIN32(error);
}

}  // namespace

D3DDeviceList::D3DDeviceList()
    : m_requestEvent(nullptr), m_doneEvent(nullptr), m_thread(nullptr), m_pending(nullptr), m_worker(*this)
{
    InitEngineCriticalSection(&m_lock);
    // Without both events the thread could neither be asked nor answer: it is not started.
    m_requestEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    // Both events reset themselves when a wait takes them (second argument FALSE), so one signal
    // releases one wait.
    if (m_requestEvent)
        m_doneEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    DWORD id = 0;
    if (m_doneEvent)
        m_thread = CreateThread(nullptr, 0, &CD3DResetThread::ThreadProc, &m_worker, 0, &id);
    if (!m_thread) {
        // Once a call fails the later ones are skipped, so the last error is still that of the
        // failed call.
        m_startResult = StartFailure(GetLastError());
        return;
    }
    WaitForSingleObject(m_doneEvent, INFINITE);
}

D3DDeviceList::~D3DDeviceList()
{
    if (m_thread) {
        DeviceRequest quit;
        quit.kind = DEVICE_REQUEST_QUIT;
        Submit(quit);
        // Submit returns while the thread may still be leaving Run; the events must stay open
        // until it has ended.
        WaitForSingleObject(m_thread, INFINITE);
        CloseHandle(m_thread);
    }
    if (m_requestEvent)
        CloseHandle(m_requestEvent);
    if (m_doneEvent)
        CloseHandle(m_doneEvent);
    DeleteCriticalSection(&m_lock);
}

HRESULT D3DDeviceList::Submit(DeviceRequest& request)
{
    if (!m_thread)
        return m_startResult;
    // Held until the answer is in, so a second caller waits here. Must not be reached on the
    // device thread itself, which would then wait for its own answer forever.
    EnterCriticalSection(&m_lock);
    m_pending = &request;
    SetEvent(m_requestEvent);
    WaitForSingleObject(m_doneEvent, INFINITE);
    m_pending = nullptr;
    LeaveCriticalSection(&m_lock);
    return request.result;
}

void D3DDeviceList::Execute(DeviceRequest& request)
{
    switch (request.kind) {
    case DEVICE_REQUEST_CREATE: {
        const DeviceCreateRecord& c = *request.create;
        request.result = c.d3d->CreateDevice(c.adapter, c.type, c.focusWindow, c.behaviorFlags, c.present, c.device);
        break;
    }
    case DEVICE_REQUEST_RESET_ALL:
        if (request.flag) {
            for (Device_* device : m_devices) {
                if (!device->m_device)
                    continue;
                device->m_needsWindowReset = 1;
                device->m_device->TestCooperativeLevel();
                // Works on a copy, so the device's own parameters keep their size; in windowed
                // mode Direct3D takes a size of 0 from the window.
                D3DPRESENT_PARAMETERS present = device->m_present;
                present.BackBufferWidth = 0;
                present.BackBufferHeight = 0;
                device->m_device->Reset(&present);
            }
            request.result = S_OK;
        } else {
            request.result = S_OK;
            for (Device_* device : m_devices) {
                if (!device->m_device || !device->ResetToWindow(request.argument)) {
                    request.result = E_FAIL;
                    break;
                }
            }
        }
        break;
    case DEVICE_REQUEST_RESET:
        request.result = request.device && request.device->m_device
                             ? request.device->m_device->Reset(&request.device->m_present)
                             : E_FAIL;
        break;
    case DEVICE_REQUEST_RESET_TO_WINDOW:
        request.result = request.device && request.device->m_device &&
                                 request.device->ResetToWindow(request.argument)
                             ? S_OK
                             : E_FAIL;
        break;
    case DEVICE_REQUEST_RELEASE_ALL:
        for (Device_* device : m_devices) {
            if (device->m_device) {
                device->m_device->Release();
                // Cleared so that later requests pass over this entry or fail on it instead of
                // using a released device; the entry itself stays in the list.
                device->m_device = nullptr;
            }
        }
        request.result = S_OK;
        break;
    default:
        // Unknown kinds are answered without a result.
        break;
    }
}

HRESULT D3DDeviceList::CreateDevice(DeviceCreateRecord* record)
{
    DeviceRequest request;
    request.kind = DEVICE_REQUEST_CREATE;
    request.create = record;
    return Submit(request);
}

HRESULT D3DDeviceList::ResetAll(HWND window, bool followWindow)
{
    DeviceRequest request;
    request.kind = DEVICE_REQUEST_RESET_ALL;
    // Execute uses the window only when the flag is clear.
    request.argument = window;
    request.flag = followWindow ? 1 : 0;
    return Submit(request);
}

HRESULT D3DDeviceList::ResetDevice(Device_* device)
{
    DeviceRequest request;
    request.kind = DEVICE_REQUEST_RESET;
    request.device = device;
    return Submit(request);
}

HRESULT D3DDeviceList::ResetDeviceToWindow(Device_* device, HWND window)
{
    DeviceRequest request;
    request.kind = DEVICE_REQUEST_RESET_TO_WINDOW;
    request.device = device;
    request.argument = window;
    return Submit(request);
}

HRESULT D3DDeviceList::ReleaseAll()
{
    DeviceRequest request;
    request.kind = DEVICE_REQUEST_RELEASE_ALL;
    return Submit(request);
}
