// CLabelEditCtrl: turns a framework combo box into an in-place editor that a list view places
// over an item. The editor is bound to the item's value (the dash style two 32-bit fields into the
// item's value record); losing the focus or "QXV::WM_EDITLABEL_FINALIZE" commits the edit,
// "QXV::WM_LABELEDIT_ABORT" drops it and closes the editor.
//
// TItem offers: void* GetValueRecord(), void TakeEditorValue(CWnd* editor) and
// void EndLabelEdit(CWnd* editor).
#pragma once

#include "framework/core/RegisteredMessages.h"

#include <cstdint>
#include <type_traits>
#include <utility>

template <typename TCombo, typename TItem>
class CLabelEditCtrl : public TCombo {
public:
    explicit CLabelEditCtrl(TItem* item) : TCombo(boundField(item)), m_item(item) {}

    // Stores the editor's value and hands it to the item, which ends the edit.
    virtual void Commit()
    {
        if (!m_item) return;
        TItem* item = m_item;
        m_item = nullptr;  // committed once
        this->SendMessage(updateDataMessage(), 3, 0);
        item->TakeEditorValue(this);
        item->EndLabelEdit(this);
    }
    virtual void PostEnd(bool commit) { this->PostMessage(commit ? finalizeMessage() : abortMessage(), 0, 0); }
    virtual void OnKillFocusCommit() { Commit(); }
    // Nothing is committed; the editor goes once the message is done.
    virtual LRESULT OnAbort()
    {
        m_item = nullptr;
        if (this->GetSafeHwnd()) this->PostMessage(WM_CLOSE, 0, 0);
        return 1;
    }
    virtual LRESULT OnFinalize()
    {
        Commit();
        return 1;
    }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == abortMessage()) return OnAbort();
        if (message == finalizeMessage()) return OnFinalize();
        LRESULT result = TCombo::WindowProc(message, wParam, lParam);
        if (message == WM_KILLFOCUS) OnKillFocusCommit();
        return result;
    }

    TItem* GetItem() const { return m_item; }

private:
    static auto boundField(TItem* item)
    {
        using Field = std::remove_pointer_t<decltype(std::declval<TCombo>().GetBoundValue())>;
        return item ? reinterpret_cast<Field*>(static_cast<uint8_t*>(item->GetValueRecord()) + 8) : nullptr;
    }
    static UINT updateDataMessage()
    {
        static const UINT id = ::RegisterWindowMessageA(AFMSG_UPDATE_DATA);
        return id;
    }
    static UINT abortMessage()
    {
        static const UINT id = ::RegisterWindowMessageA(AFMSG_LABELEDIT_ABORT);
        return id;
    }
    static UINT finalizeMessage()
    {
        static const UINT id = ::RegisterWindowMessageA(AFMSG_EDITLABEL_FINALIZE);
        return id;
    }

    TItem* m_item;
};
