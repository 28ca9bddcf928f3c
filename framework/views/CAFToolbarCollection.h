// CAFToolbarCollection: the per-node toolbars of a list frame. Each is made from its toolbar
// resource on first display and stays a hidden child of the frame afterwards; one shows at a time,
// the default one when the node names none that exists.
#pragma once

#include "win32/kernel/Types.h"

#include <map>

class CAFToolBarEx;
class CListFrameWithTBs;
class CWnd;

class CAFToolbarCollection {
public:
    explicit CAFToolbarCollection(CListFrameWithTBs* frame) : m_frame(frame) {}
    CAFToolbarCollection(const CAFToolbarCollection&) = delete;
    CAFToolbarCollection& operator=(const CAFToolbarCollection&) = delete;

    // The toolbars are child windows of the frame and go with it.
    virtual ~CAFToolbarCollection();
    // An entry for the id, not created yet (nothing for 0 or a known id).
    virtual void Register(UINT id);
    virtual void Show(UINT id, LPARAM unused, bool flag);
    virtual void SetDefault(UINT id);
    virtual UINT GetCurrentId();
    virtual CAFToolBarEx* GetCurrent();
    virtual void Unused7(LPARAM value);
    virtual void Unused8(LPARAM value);
    // The entry's toolbar, made on first request.
    virtual CAFToolBarEx* GetToolbar(UINT id, bool flag);
    virtual void OnSameRequest();
    virtual void ShowToolbarWindow(CWnd* window, bool show);
    virtual bool HasToolbarWindow(CWnd* window);

    UINT GetDefaultId() const { return defaultId; }
    // Whether an entry for the id exists, and whether its toolbar was tried.
    bool IsRegistered(UINT id) const { return m_entries.count(id) != 0; }
    bool IsCreated(UINT id) const;

private:
    struct Entry {
        UINT id = 0;
        bool created = false;
        CAFToolBarEx* toolbar = nullptr;
    };
    // Makes the entry's toolbar from its resource (once; a failure leaves none).
    void CreateToolbar(Entry& entry);
    void RecalcFrameLayout();

    std::map<UINT, Entry> m_entries;
    CListFrameWithTBs* m_frame;
    UINT currentId = static_cast<UINT>(-1);
    UINT defaultId = 0;
    bool currentFlag = false;
    CAFToolBarEx* m_shown = nullptr;
};
