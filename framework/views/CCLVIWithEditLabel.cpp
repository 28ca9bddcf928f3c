#include "framework/views/CCLVIWithEditLabel.h"

#include "framework/core/CAFWinApp.h"
#include "framework/core/RegisteredMessages.h"
#include "framework/dialogs/CDashStyleCB.h"
#include "framework/dialogs/CLabelEditCtrl.h"
#include "framework/views/CItemListView.h"
#include "mfc/ListCtrl.h"

#include <cstring>

namespace {

constexpr UINT kEditorId = 0x7FF0;
// Room for the dropped list under the entry.
constexpr int kDroppedHeight = 120;

UINT abortMessage()
{
    static const UINT id = ::RegisterWindowMessageA(AFMSG_LABELEDIT_ABORT);
    return id;
}

}  // namespace

// The application's factory (wired by AFWireViews): the in-place dash-style editor of an item
// (its window is made by the item).
CWnd* AFMakeDashStyleLabelEdit(CCLVIWithEditLabel* item)
{
    if (!item) return nullptr;
    return new CLabelEditCtrl<CDashStyleCB, CCLVIWithEditLabel>(item);
}

CCLVIWithEditLabel::CCLVIWithEditLabel(LPCSTR title, const AFLineStyleValue& value) : m_title(title), m_value(value) {}

CCLVIWithEditLabel::~CCLVIWithEditLabel()
{
    if (m_editor && ::IsWindow(m_editor)) {
        HWND editor = m_editor;
        m_editor = nullptr;
        ::SendMessageA(editor, abortMessage(), 0, 0);
        ::DestroyWindow(editor);
    }
}

bool CCLVIWithEditLabel::GetText(char** text, char* buffer)
{
    std::strncpy(buffer, m_title, kItemTextBufferSize - 1);
    buffer[kItemTextBufferSize - 1] = 0;
    *text = buffer;
    return true;
}

bool CCLVIWithEditLabel::GetImageIndex(int*, CItemListView*) { return false; }

void CCLVIWithEditLabel::GetTitle(CString* out) { *out = m_title; }

void CCLVIWithEditLabel::Open() { BeginValueEdit(); }

void* CCLVIWithEditLabel::GetValueRecord() { return &m_value; }

void CCLVIWithEditLabel::TakeEditorValue(CWnd*)
{
    // The editor has stored the style into the value it is bound to.
    OnValueChanged();
    Refresh();
}

void CCLVIWithEditLabel::EndLabelEdit(CWnd* editor)
{
    HWND window = editor ? editor->GetSafeHwnd() : nullptr;
    if (window && window == m_editor) m_editor = nullptr;
    // The editor is inside one of its own messages: it goes once that is done.
    if (window) ::PostMessageA(window, WM_CLOSE, 0, 0);
}

bool CCLVIWithEditLabel::BeginValueEdit()
{
    CItemListView* view = GetView();
    CAFWinApp* app = AFGetApp();
    if (!view || !view->GetSafeHwnd() || !app || (m_editor && ::IsWindow(m_editor))) return false;
    const int index = view->FindItemIndex(this);
    CRect label;
    if (index < 0 || !view->GetListCtrl().GetItemRect(index, &label, LVIR_LABEL)) return false;
    CWnd* editor = app->CreateDashStyleLabelEdit(this);
    auto* combo = dynamic_cast<CComboBox*>(editor);
    if (!combo) {
        delete editor;
        return false;
    }
    label.bottom += kDroppedHeight;
    // A framework combo deletes itself with its window, also with one that failed in its
    // creation, so a failed Create leaves nothing to delete here.
    if (!combo->Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED, label, view, kEditorId))
        return false;
    m_editor = combo->m_hWnd;
    combo->SetFocus();
    return true;
}

void CCLVIWithEditLabel::OnValueChanged() {}
