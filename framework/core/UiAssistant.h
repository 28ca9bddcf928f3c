// The optional user-interface assistant that an application can attach to the framework
// (CAFWinApp::SetUiAssistant). The framework hands it the interface language and its switches
// and lets it watch engine loads; this program attaches none.
#pragma once

#include "com/Unknown.h"
#include "win32/kernel/Types.h"

struct IAFUiAssistant {
    virtual void AddRef() = 0;
    virtual void Release() = 0;
    virtual void SetUiLanguage(LANGID language) = 0;
    // An object held while the engine loads a file; released (Release) when the load ends.
    virtual IUnknown* BeginEngineLoad() = 0;
    virtual void EnableTooltipHints() = 0;    // option 14
    virtual void EnableAssistantOption() = 0;  // CAFWinApp::IsUiAssistantOptionSet
    virtual void EnableGuidance() = 0;        // option 59
    virtual void EnableExtendedHelp() = 0;    // feature 347

protected:
    ~IAFUiAssistant() = default;
};

// Holds the assistant's load object (when there is an assistant) for the life of the scope.
class UiAssistantScope {
public:
    UiAssistantScope();
    ~UiAssistantScope();
    UiAssistantScope(const UiAssistantScope&) = delete;
    UiAssistantScope& operator=(const UiAssistantScope&) = delete;

private:
    IUnknown* m_object = nullptr;
};
