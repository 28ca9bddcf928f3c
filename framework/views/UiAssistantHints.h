// The hint switch of the application's UI assistant: an assistant that offers hints implements
// this beside its own interface; the node items ask for it by a cast.
#pragma once

struct IAFUiAssistantHints {
    virtual bool AreHintsEnabled() = 0;
    virtual void EnableHints(bool on) = 0;

protected:
    ~IAFUiAssistantHints() = default;
};
