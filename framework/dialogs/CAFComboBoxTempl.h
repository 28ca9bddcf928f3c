// CAFComboBoxTempl: a framework combo box bound to a variable whose value is the item data of the
// selected item.
#pragma once

#include "framework/dialogs/CAFComboBox.h"

// Items carry their data as TData while the bound variable is a TValue, so values pass through
// both types: with TData BYTE and TValue int, item data is cut to eight bits, then widened.
// FillList is still pure, so a derived class has to supply the items.
template <typename TData, typename TValue = TData>
class CAFComboBoxTempl : public CAFComboBox {
public:
    CAFComboBoxTempl(TValue* boundValue, const AFComboDependency* dependencies = nullptr, bool ownerDrawVariable = false,
                     bool followEnabled = false, bool showAlsoEnables = false)
        : CAFComboBox(dependencies, followEnabled, showAlsoEnables), m_boundValue(boundValue),
          m_ownerDrawVariable(ownerDrawVariable ? 1 : 0)
    {
    }

    // The last item whose data equals the value, or -1.
    virtual int FindItemByData(TValue value, int)
    {
        // Searching from the end makes the highest index win among items with equal data. The
        // casts are those of StoreSelection, so a value stored from an item finds an item again.
        for (int i = GetCount() - 1; i >= 0; --i)
            if (static_cast<TValue>(static_cast<TData>(GetItemData(i))) == value) return i;
        return -1;
    }
    virtual int MeasureItemWidth(TData, CDC*, int) { return 0; }
    // The class name is needed here: an unqualified GetItemText would call the override below,
    // which calls this method again without end.
    virtual bool GetItemTextForData(TData, int index, CString& text) { return CAFComboBox::GetItemText(index, text); }
    virtual void DrawData(TData, Gdiplus::Graphics*, const RECT&, DWORD, DWORD, LPDRAWITEMSTRUCT) {}
    virtual void DrawDataGdi(TData, const RECT&, COLORREF, COLORREF, LPDRAWITEMSTRUCT) {}

    bool IsOwnerDrawVariable() override { return m_ownerDrawVariable != 0; }

    // Without a selection only an empty list succeeds.
    bool StoreSelection() override
    {
        int selection = GetCurSel();
        // GetCurSel gives -1 without a selection; the variable then keeps its old value, even when
        // an empty list reports success.
        if (selection < 0) return GetCount() == 0;
        if (m_boundValue) *m_boundValue = static_cast<TValue>(dataOf(selection));
        return true;
    }
    bool SelectValue() override
    {
        // Without a variable, or without a matching item, SelectIndex still runs, with -1.
        int index = m_boundValue ? FindItemByData(*m_boundValue, 0) : -1;
        SelectIndex(index);
        return index != -1;
    }
    void DrawItemContent(Gdiplus::Graphics* graphics, const RECT& rect, DWORD text, DWORD back,
                         LPDRAWITEMSTRUCT drawItem) override
    {
        DrawData(dataOf(static_cast<int>(drawItem->itemID)), graphics, rect, text, back, drawItem);
    }
    void DrawItemContentGdi(const RECT& rect, COLORREF text, COLORREF back, LPDRAWITEMSTRUCT drawItem) override
    {
        DrawDataGdi(dataOf(static_cast<int>(drawItem->itemID)), rect, text, back, drawItem);
    }
    int MeasureOwnerDrawWidth(CDC* dc, int index) override { return MeasureItemWidth(dataOf(index), dc, index); }
    bool GetItemText(int index, CString& text) override { return GetItemTextForData(dataOf(index), index, text); }

    TValue* GetBoundValue() const { return m_boundValue; }
    void SetBoundValue(TValue* value) { m_boundValue = value; }

protected:
    TData dataOf(int index) const { return static_cast<TData>(GetItemData(index)); }

    // Not owned: the variable must outlive its use here. Null means unbound, and StoreSelection
    // then succeeds without writing.
    TValue* m_boundValue;
    BYTE m_ownerDrawVariable;
};
