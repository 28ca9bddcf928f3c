// A window class registered on first use under a name of its own and kept for the process.
#pragma once

#include "mfc/StringT.h"

class AFWindowClass {
public:
    explicit AFWindowClass(LPCSTR baseName) : m_baseName(baseName) {}
    AFWindowClass(const AFWindowClass&) = delete;
    AFWindowClass& operator=(const AFWindowClass&) = delete;

    // Registers the class when it is not yet registered (double clicks, the default window
    // procedure, icon 31234 of the resource module, the arrow cursor, the window colour) and
    // answers its name. A failing registration raises the framework's resource exception.
    LPCSTR GetName();

private:
    CString m_baseName;
    CString m_registeredName;
};

// The class of the framework's toolbars.
AFWindowClass& AFToolbarWindowClass();
