// A viewer window on the headless window layer with the real Direct3D layer (surfaceless EGL),
// as the benchmark programs use it: a popup parent on the headless screen with the viewer as its child,
// accepting the player's project producers. The engine starts with the viewer and stops when the
// last viewer is gone.
#pragma once

#include "engine/core/AllGlobals_.h"
#include "player/viewer/tolm3DViewerImpl.h"
#include "win32/backend/d3d/D3DWindowSystem.h"
#include "win32/backend/headless/HeadlessBackend.h"
#include "win32/kernel/LastError.h"
#include "win32/user/User.h"

#include <memory>
#include <new>

namespace benchviewer {

// The producers whose project files the player opens.
constexpr GUID kDesignProducer = {0xDBC6CF11, 0x5657, 0x4893, {0xA0, 0x2D, 0x7B, 0x27, 0xFA, 0x4A, 0xBA, 0x82}};
constexpr GUID kPublisherProducer = {0x5B3F54BB, 0x7B2A, 0x46EA, {0x81, 0xB0, 0x84, 0xDA, 0x5E, 0xD3, 0x0C, 0x8C}};
inline const GUID* const kAcceptedProducers[] = {&kDesignProducer, &kPublisherProducer, nullptr};

inline void Pump()
{
    MSG message;
    while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&message);
        ::DispatchMessageA(&message);
    }
}

// Installs the headless window layer and lets Direct3D draw into its windows; once per program.
// Null where memory runs short.
inline std::shared_ptr<korvelin::headless::HeadlessBackend> InstallHeadless(int width, int height)
{
    auto backend = korvelin::headless::Install(width, height);
    if (!backend || !korvelin::backend::InstallD3DWindowSystem())
        return nullptr;
    return backend;
}

class HeadlessViewer {
public:
    HeadlessViewer() = default;
    HeadlessViewer(const HeadlessViewer&) = delete;
    HeadlessViewer& operator=(const HeadlessViewer&) = delete;
    ~HeadlessViewer()
    {
        if (m_viewer) {
            m_viewer->DestroyWindow();
            delete m_viewer;
        }
        if (m_parent.GetSafeHwnd())
            m_parent.DestroyWindow();
        Pump();
    }

    // False when no window could be had (no OpenGL, or no memory) or the engine did not start (Why()
    // then says why). A hidden viewer draws only what it is asked to draw: no exposure paints the
    // windows.
    bool Create(int width, int height, bool visible = true)
    {
        const DWORD shown = visible ? WS_VISIBLE : 0;
        ::SetLastError(0);
        if (!m_parent.CreateEx(0, nullptr, "viewer", WS_POPUP | shown, 0, 0, width, height, nullptr, nullptr)) {
            m_outOfMemory = ::GetLastError() == ERROR_NOT_ENOUGH_MEMORY;
            return false;
        }
        // The viewer's own objects are made by its constructor too.
        try {
            m_viewer = new tolm3DViewerImpl();
        } catch (const std::bad_alloc&) {
            m_outOfMemory = true;
            return false;
        }
        if (!m_viewer->Create(nullptr, nullptr, WS_CHILD | shown, CRect(0, 0, width, height), &m_parent, 1)) {
            m_outOfMemory = ::GetLastError() == ERROR_NOT_ENOUGH_MEMORY;
            delete m_viewer;
            m_viewer = nullptr;
            return false;
        }
        try {
            m_viewer->AddAcceptedIds(kAcceptedProducers);
        } catch (const std::bad_alloc&) {
            m_outOfMemory = true;
            return false;
        }
        Pump();
        return SUCCEEDED(m_viewer->GetEngineStartResult());
    }

    // Why Create failed, for a program's message: the engine's start that memory ran short for
    // (its device thread could not start), or no window or graphics device to draw with.
    const char* Why() const
    {
        if (m_outOfMemory)
            return "out of memory for the viewer's windows";
        if (m_viewer && m_viewer->GetEngineStartResult() == E_OUTOFMEMORY)
            return "the 3D engine cannot start: out of memory";
        return "no viewer (no OpenGL?)";
    }

    tolm3DViewerImpl* operator->() const { return m_viewer; }
    tolm3DViewerImpl& operator*() const { return *m_viewer; }

private:
    CWnd m_parent;
    tolm3DViewerImpl* m_viewer = nullptr;
    bool m_outOfMemory = false;
};

// Stops what the viewers left of the engine.
inline void StopEngine()
{
    while (g_pAllGlobals)
        TVStop();
}

}  // namespace benchviewer
