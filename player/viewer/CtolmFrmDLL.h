// The framework as a module object: its progress interface, which long computations report to
// when the application offers one.
#pragma once

#include "framework/core/CDllHandleOrLib.h"

// The application's progress interface (CAFWinApp::GetProgressUi).
struct IAFProgressUi {
    virtual bool IsBusy() = 0;
    virtual void Start(int kind, const char* title) = 0;
    virtual void End() = 0;

protected:
    ~IAFProgressUi() = default;
};

class CtolmFrmDLL : public CDllHandleOrLib {
public:
    CtolmFrmDLL();

    // Null when the application offers none (the player's does not).
    IAFProgressUi* GetProgressUi();
};
