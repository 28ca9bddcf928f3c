// Start-up and shutdown. Start-ups are counted: the layer works from the first GdiplusStartup
// to the shutdown of the last token. Before that, and after it, objects cannot be made: their
// constructors leave GdiplusNotInitialized as their status.
#pragma once

#include "gdiplus/GdiplusTypes.h"

namespace Gdiplus {

enum DebugEventLevel { DebugEventLevelFatal = 0, DebugEventLevelWarning = 1 };

typedef VOID (*DebugEventProc)(DebugEventLevel level, CHAR* message);
typedef Status (*NotificationHookProc)(ULONG_PTR* token);
typedef VOID (*NotificationUnhookProc)(ULONG_PTR token);

struct GdiplusStartupInput {
    UINT32 GdiplusVersion;
    DebugEventProc DebugEventCallback;
    BOOL SuppressBackgroundThread;
    BOOL SuppressExternalCodecs;

    GdiplusStartupInput(DebugEventProc callback = nullptr, BOOL suppressBackgroundThread = FALSE,
                        BOOL suppressExternalCodecs = FALSE)
        : GdiplusVersion(1),
          DebugEventCallback(callback),
          SuppressBackgroundThread(suppressBackgroundThread),
          SuppressExternalCodecs(suppressExternalCodecs)
    {
    }
};

struct GdiplusStartupOutput {
    // Filled when the background thread is suppressed; the caller then calls the hook itself.
    NotificationHookProc NotificationHook;
    NotificationUnhookProc NotificationUnhook;
};

// Version 1 only. `output` is required when the background thread is suppressed.
Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output);
// Ends one start-up; an unknown token is ignored.
VOID GdiplusShutdown(ULONG_PTR token);

}  // namespace Gdiplus

namespace korvelin::gdiplus {

// True while at least one start-up is active.
bool IsStarted();
// The status a constructor records: Ok while started, else GdiplusNotInitialized.
Gdiplus::Status StartedStatus();

}  // namespace korvelin::gdiplus
