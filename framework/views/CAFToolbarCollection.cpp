/*
 * Switches a list frame between node toolbars, keeping one map entry per toolbar id. Show hides
 * the current bar, asks GetToolbar for the requested one, falls back to the default and then lets
 * the frame lay itself out again. GetToolbar creates a bar on first demand, which needs the
 * frame's window to exist by then.
 */
#include "framework/views/CAFToolbarCollection.h"

#include "framework/core/CAFWinApp.h"
#include "framework/toolbars/CAFToolbarWithCMDTarget.h"
#include "framework/views/CListFrameWithTBs.h"
#include "mfc/Afx.h"

namespace {

constexpr DWORD kNodeToolbarBarStyle = 0x1004;
constexpr int kVertical = 1;

}  // namespace

CAFToolbarCollection::~CAFToolbarCollection() = default;

void CAFToolbarCollection::Register(UINT id)
{
    // A known id keeps its entry, so its created mark and toolbar pointer aren't reset.
    if (id == 0 || m_entries.count(id)) return;
    Entry entry;
    entry.id = id;
    m_entries[id] = entry;
}

bool CAFToolbarCollection::IsCreated(UINT id) const
{
    auto it = m_entries.find(id);
    return it != m_entries.end() && it->second.created;
}

void CAFToolbarCollection::RecalcFrameLayout()
{
    if (m_frame && m_frame->m_hWnd) m_frame->RecalcLayout();
}

void CAFToolbarCollection::Show(UINT id, LPARAM, bool flag)
{
    // currentId starts as -1, so even a first request for 0 gets past this test and can bring up
    // the default bar.
    if (id == currentId && flag == currentFlag) {
        OnSameRequest();
        return;
    }
    bool hadToolbar = m_shown != nullptr;
    if (m_shown) ShowToolbarWindow(m_shown, false);
    m_shown = nullptr;
    currentId = id;
    currentFlag = flag;
    if (id != 0) {
        Register(id);
        m_shown = GetToolbar(id, flag);
    }
    // currentId keeps the id asked for even when the default stands in. If 7 has no toolbar and
    // the default is 3, GetCurrentId gives 7 while GetCurrent gives the bar of 3.
    if (!m_shown && defaultId != 0) {
        Register(defaultId);
        m_shown = GetToolbar(defaultId, false);
    }
    if (m_shown) ShowToolbarWindow(m_shown, true);
    if (hadToolbar || m_shown) RecalcFrameLayout();
}

void CAFToolbarCollection::SetDefault(UINT id)
{
    if (id == defaultId) return;
    defaultId = id;
    // A bar already on display stays; the new default counts from the next Show that has to fall
    // back.
    if (m_shown || id == 0) return;
    Register(id);
    m_shown = GetToolbar(defaultId, false);
    if (m_shown) {
        ShowToolbarWindow(m_shown, true);
        RecalcFrameLayout();
    }
}

UINT CAFToolbarCollection::GetCurrentId() { return currentId == static_cast<UINT>(-1) ? 0 : currentId; }

CAFToolBarEx* CAFToolbarCollection::GetCurrent() { return m_shown; }

void CAFToolbarCollection::Unused7(LPARAM) {}
void CAFToolbarCollection::Unused8(LPARAM) {}

CAFToolBarEx* CAFToolbarCollection::GetToolbar(UINT id, bool)
{
    if (id == 0) return nullptr;
    Register(id);
    Entry& entry = m_entries[id];
    // Creation is tried once per entry. The mark stays set after a failure, and also after the
    // pointer is dropped below, so such an entry goes on giving null.
    if (!entry.created) CreateToolbar(entry);
    // The frame may have destroyed the toolbar's window meanwhile.
    if (entry.toolbar && (!m_frame || !m_frame->m_hWnd || !::IsChild(m_frame->m_hWnd, entry.toolbar->m_hWnd)))
        entry.toolbar = nullptr;
    return entry.toolbar;
}

void CAFToolbarCollection::CreateToolbar(Entry& entry)
{
    // Set before the checks, so that each early return below also counts as the one attempt.
    entry.created = true;
    CAFWinApp* app = AFGetApp();
    HMODULE module = nullptr;
    if (entry.id == 0 || !app || !m_frame || !m_frame->m_hWnd || !app->FindAppResource(entry.id, "AFTOOLBAR", &module))
        return;
    auto* toolbar = new CAFToolBarEx;
    if (!toolbar->CreateEx(m_frame, WS_CHILD | WS_VISIBLE, kNodeToolbarBarStyle, CRect(0, 0, 10, 10), entry.id)) {
        // A bar that fails to come up deletes itself.
        return;
    }
    if (!toolbar->LoadToolBar(entry.id)) {
        // The window deletes the object.
        toolbar->DestroyWindow();
        return;
    }
    toolbar->SetCommandTarget(AfxGetMainWnd());
    toolbar->SetOrientation(kVertical);
    toolbar->RecalcLayout();
    entry.toolbar = toolbar;
}

void CAFToolbarCollection::OnSameRequest() {}

void CAFToolbarCollection::ShowToolbarWindow(CWnd* window, bool show)
{
    if (window && window->m_hWnd) window->ShowWindow(show ? SW_SHOWNORMAL : SW_HIDE);
}

bool CAFToolbarCollection::HasToolbarWindow(CWnd* window) { return window != nullptr; }
