// CAFComboBox: the framework's combo box. It fills itself lazily, exchanges its value with a
// bound variable through the dialog messages, enables, disables, shows or hides other controls of
// its dialog after the selected item (a dependency table), draws its items with GDI+ when
// owner-drawn, widens its drop-down list to the widest item, shows its status prompt while the
// mouse is over it and reports selection and focus changes to its dialog. The object deletes
// itself with its window.
#pragma once

#include "mfc/ComboBox.h"

#include <vector>

struct IAFControlConnector;
struct IAFControlConnectorFactory;
class CAFComboBox;
namespace Gdiplus {
class Graphics;
}

// An entry of a dependency table; the table ends with an entry whose two lists both start with 0.
// A positive id enables or disables that control of the combo's parent; a negative id shows or
// hides the control with the absolute id (and enables or disables it too when the combo's
// show-also-enables flag is set).
struct AFComboDependency {
    DWORD value;      // the item data that selects this entry
    int enable[50];   // ended by 0
    int disable[50];  // ended by 0
};

// Told about every selection change of a combo box.
struct IAFComboChangeListener {
    virtual void OnComboChanged(CAFComboBox* combo) = 0;

protected:
    ~IAFComboChangeListener() = default;
};

class CAFComboBox : public CComboBox {
    DECLARE_DYNAMIC(CAFComboBox)
public:
    CAFComboBox(const AFComboDependency* dependencies = nullptr, bool followEnabled = false,
                bool showAlsoEnables = false);
    ~CAFComboBox() override;

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void DrawItem(LPDRAWITEMSTRUCT drawItem) override;
    void MeasureItem(LPMEASUREITEMSTRUCT measureItem) override;

    // Fills the list unless it was filled already (or when forced), then selects the bound value.
    virtual void Fill(bool force);
    // Empties and fills the list without selecting anything.
    virtual void Refill();
    virtual void Refresh();
    virtual void ResetContent();
    // The "AFWmUpdateData" handler (bit 0 store, bit 1 silent): 1 on success.
    virtual LRESULT UpdateData(WPARAM flags, LPARAM scope);
    virtual LRESULT SetConnector(IAFControlConnectorFactory* factory);
    virtual void SetChangeListener(IAFComboChangeListener* listener);
    virtual void FillList() = 0;
    // Writes the selected item's data to the bound variable.
    virtual bool StoreSelection() = 0;
    // Selects the item of the bound variable; false when there is none.
    virtual bool SelectValue() = 0;
    // Draws an item for a custom-draw notification.
    virtual void DrawCustomItem(NMCUSTOMDRAW* customDraw);
    // Tells the listener, the connector and the parent about a change.
    virtual void NotifyChange(LPARAM ignored);
    virtual bool IsOwnerDrawVariable();
    virtual bool DrawsItemFrame();
    virtual int GetMinItemHeight();
    virtual void DrawItemContent(Gdiplus::Graphics* graphics, const RECT& rect, DWORD textColour, DWORD backColour,
                                 LPDRAWITEMSTRUCT drawItem);
    virtual void DrawItemContentGdi(const RECT& rect, COLORREF textColour, COLORREF backColour, LPDRAWITEMSTRUCT drawItem);
    virtual bool AutoDropWidth();
    // The list text of an item; false for an item without text.
    virtual bool GetItemText(int index, CString& text);
    virtual int GetMaxItemWidth();
    virtual int MeasureOwnerDrawWidth(CDC* dc, int index);
    virtual int MeasureTextWidth(CDC* dc, int index);
    virtual CWnd* CreateEditWindow();
    virtual CWnd* CreateListWindow();
    virtual bool WantsChildWindow(bool edit);
    virtual LRESULT OnDropDown();
    virtual LRESULT OnCloseUp();
    virtual LRESULT OnSelEndOk();
    virtual LRESULT OnSelEndCancel();
    virtual LRESULT OnSelChange();
    virtual void OnChanged();
    // "QXV::WM_MOVE_WITH_BUDDY": moves to the rectangle, keeping the height.
    virtual LRESULT MoveWithBuddy(const RECT* rect, BOOL repaint);
    // "AFWmSaveOrLoad": the state is the selection index.
    virtual LRESULT SaveOrLoad(WPARAM flags, CString* text);
    // "AF_WM_WAS_SUBCLASSED".
    virtual LRESULT OnSubclassed();

    // Adds an item with its data; its index.
    int AddItem(LPCSTR text, DWORD_PTR data);
    int SelectIndex(int index);
    // SelectValue, then the dependents; SelectValue's answer.
    bool SelectBoundValue();
    // Enables, disables, shows and hides the dependents after the selection.
    void SyncDependents();

    bool IsFilled() const { return m_filled != 0; }
    bool IsAdding() const { return m_adding != 0; }
    IAFControlConnector* GetConnector() const { return m_connector; }

protected:
    void PostNcDestroy() override;
    void createChildWindows();
    void switchList(const std::vector<int>& ids, bool on);

    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnDestroy();
    afx_msg void OnSetFocus(CWnd* old);
    afx_msg void OnKillFocus(CWnd* next);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnMouseLeave();
    afx_msg void OnEnable(BOOL enable);
    afx_msg void OnSelChangeReflect() { OnSelChange(); }
    afx_msg void OnSelEndOkReflect() { OnSelEndOk(); }
    afx_msg void OnSelEndCancelReflect() { OnSelEndCancel(); }
    afx_msg void OnDropDownReflect() { OnDropDown(); }
    afx_msg void OnCloseUpReflect() { OnCloseUp(); }
    afx_msg LRESULT OnUpdateDataMessage(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSaveOrLoadMessage(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnCreateConnectorMessage(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnMoveWithBuddyMessage(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSubclassedMessage(WPARAM wParam, LPARAM lParam);

    const AFComboDependency* m_dependencies;
    BYTE m_filled = 0;
    BYTE m_hover = 0;
    IAFComboChangeListener* m_changeListener = nullptr;
    BYTE m_followEnabled;
    BYTE m_showAlsoEnables;
    IAFControlConnector* m_connector = nullptr;
    CWnd* m_editWindow = nullptr;
    CWnd* m_listWindow = nullptr;
    BYTE m_adding = 0;
    CString m_pendingText;
    DWORD_PTR m_pendingData = 0;

    DECLARE_MESSAGE_MAP()
};
