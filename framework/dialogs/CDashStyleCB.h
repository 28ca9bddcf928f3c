// CDashStyleCB: a combo box of the five GDI+ dash styles, each item drawn as a line in its style.
#pragma once

#include "framework/dialogs/CAFComboBoxTempl.h"
#include "gdiplus/Enums.h"

class CDashStyleCB : public CAFComboBoxTempl<Gdiplus::DashStyle, Gdiplus::DashStyle> {
public:
    explicit CDashStyleCB(Gdiplus::DashStyle* boundValue);

    void FillList() override;
    // A horizontal line across the item's middle, 2.5 wide, in the text colour and the style.
    void DrawData(Gdiplus::DashStyle style, Gdiplus::Graphics* graphics, const RECT& rect, DWORD textColour,
                  DWORD backColour, LPDRAWITEMSTRUCT drawItem) override;
};

// The application's factory: a dash-style combo bound to a variable, registered with the
// framework dialog that will hold it as the control with the id.
CDashStyleCB* AFMakeDashStyleCombo(void* dashStyle, CWnd* dialog, UINT id);
