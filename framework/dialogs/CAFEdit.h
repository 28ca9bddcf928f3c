// CAFEdit: the base of the framework's edit controls. An edit takes part in the dialog data
// exchange ("AFWmUpdateData", "AFWmSaveOrLoad"), commits a typed change after a short delay (250
// ms, or at once for changes from stepping or a slider), which stores the value and tells the
// dialog ("AFWmUpdateDisplay"), draws over its parent's background, shows its status prompt while
// the mouse is over it and deletes itself with its window.
#pragma once

#include "mfc/Edit.h"

struct IAFControlConnector;
struct IAFControlConnectorFactory;

// Flag bits of CAFEdit.
constexpr DWORD AF_EDIT_MIN_ACTIVE = 1u << 0;
constexpr DWORD AF_EDIT_MAX_ACTIVE = 1u << 1;
constexpr DWORD AF_EDIT_CUSTOM_BELOW_MIN = 1u << 2;
constexpr DWORD AF_EDIT_CUSTOM_ABOVE_MAX = 1u << 3;
constexpr DWORD AF_EDIT_CUSTOM_OUT_OF_RANGE = 1u << 4;
constexpr DWORD AF_EDIT_EXCHANGING = 1u << 15;
constexpr DWORD AF_EDIT_SCOPE_RECEIVED = 1u << 16;
constexpr DWORD AF_EDIT_SWALLOW_SETSEL = 1u << 17;
constexpr DWORD AF_EDIT_SETTING_TEXT = 1u << 18;
constexpr DWORD AF_EDIT_TEXT_CHANGED = 1u << 19;
constexpr DWORD AF_EDIT_STEPPED_CHANGE = 1u << 20;
constexpr DWORD AF_EDIT_STEPS_COMMIT_AT_ONCE = 1u << 21;
constexpr DWORD AF_EDIT_HOVER = 1u << 22;
constexpr DWORD AF_EDIT_CHANGE_PENDING = 1u << 23;
constexpr DWORD AF_EDIT_COMMITTING = 1u << 24;

// The timer that commits a typed change.
constexpr UINT_PTR AF_EDIT_COMMIT_TIMER = 455;

class CAFEdit : public CEdit {
    DECLARE_DYNAMIC(CAFEdit)
public:
    explicit CAFEdit(int textLimit = 0);
    ~CAFEdit() override;

    // Sets the text; without notify it counts as set by the program (no change handling).
    virtual void SetText(LPCSTR text, bool notify);
    virtual BOOL Attach(HWND hwnd);
    virtual BOOL UpdateDataEx(BOOL save, BOOL silent);
    // The class's own exchange: 1 on success.
    virtual BOOL DoUpdateData(BOOL save, BOOL silent) = 0;
    // Hands a pending change (or any, when forced) to the connector or the parent.
    virtual void Commit(bool force);
    virtual void NotifyParent(CWnd* parent, LPARAM lParam);
    // True for a typed change (not from stepping or a slider).
    virtual bool IsTypedChange();
    // The exchange; a load that arrives while a commit runs is put off (answered with 1).
    virtual BOOL UpdateData(BOOL save, BOOL silent);
    virtual LRESULT OnUpdateDataMessage(WPARAM wParam, LPARAM lParam);
    // EN_CHANGE: a typed change waits for the commit delay.
    virtual void OnChange();
    virtual LRESULT SetConnector(IAFControlConnectorFactory* factory);
    // "QXV::WM_IGNORE_ACCELS": the frame leaves the keys to the edit.
    virtual LRESULT OnIgnoreAccels();
    virtual LRESULT PaintClient(HDC dc);
    virtual LRESULT PrintClientDefault(HDC dc, LPARAM flags);

    void PreSubclassWindow() override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    DWORD GetFlags() const { return m_flags; }
    int GetCommitDelay() const { return m_commitDelay; }
    void SetPromptId(UINT id) { m_promptId = id; }
    void SetTextLimit(int limit);
    IAFControlConnector* GetConnector() const { return m_connector; }

protected:
    void PostNcDestroy() override;
    virtual IAFControlConnector* CreateConnector(IAFControlConnectorFactory* factory);

    afx_msg void OnSetFocus(CWnd* old);
    afx_msg void OnKillFocus(CWnd* next);
    // The parent sees EN_CHANGE too.
    afx_msg BOOL OnChangeReflect()
    {
        OnChange();
        return FALSE;
    }
    afx_msg LRESULT OnSetSel(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSetTextMessage(WPARAM wParam, LPARAM lParam);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnMouseLeave();
    afx_msg void OnEnableMessage(BOOL enable) { OnEnableChange(enable); }
    afx_msg void OnPaint();
    afx_msg LRESULT OnPrintClientMessage(WPARAM wParam, LPARAM lParam);
    afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    afx_msg LRESULT OnUpdateDataRegistered(WPARAM wParam, LPARAM lParam) { return OnUpdateDataMessage(wParam, lParam); }
    afx_msg LRESULT OnSaveOrLoad(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSetTimeout(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnCreateConnector(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnIgnoreAccelsMessage(WPARAM, LPARAM) { return OnIgnoreAccels(); }
    // WM_ENABLE: the dialog's command-UI notification (numeric edits also update their spin).
    virtual void OnEnableChange(BOOL enable);

    DWORD m_flags = AF_EDIT_STEPS_COMMIT_AT_ONCE;
    int m_commitDelay = 250;
    UINT m_promptId = 0;
    IAFControlConnector* m_connector = nullptr;
    int m_textLimit;
    int m_deferredLoads = 0;

    DECLARE_MESSAGE_MAP()
};

// Sends the edit text, as set by the program, to the window only when it differs.
bool AFWindowTextDiffers(CWnd* window, LPCSTR text);
