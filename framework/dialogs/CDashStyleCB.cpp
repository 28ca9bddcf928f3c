#include "framework/dialogs/CDashStyleCB.h"

#include "framework/core/CAFWinApp.h"
#include "framework/dialogs/CAFDialogImpl.h"
#include "gdiplus/Gdiplus.h"

CDashStyleCB::CDashStyleCB(Gdiplus::DashStyle* boundValue)
    : CAFComboBoxTempl<Gdiplus::DashStyle, Gdiplus::DashStyle>(boundValue, nullptr, false, false, true)
{
}

void CDashStyleCB::FillList()
{
    for (int style = Gdiplus::DashStyleSolid; style <= Gdiplus::DashStyleDashDotDot; ++style)
        AddItem(" ", static_cast<DWORD_PTR>(style));
}

void CDashStyleCB::DrawData(Gdiplus::DashStyle style, Gdiplus::Graphics* graphics, const RECT& rect, DWORD textColour,
                            DWORD, LPDRAWITEMSTRUCT)
{
    Gdiplus::Pen pen(Gdiplus::Color(textColour), 2.5f);
    pen.SetDashStyle(style);
    const int y = (rect.top + rect.bottom) / 2;
    graphics->DrawLine(&pen, rect.left, y, rect.right, y);
}

// The application's factory (DialogWiring.cpp registers it): a dash-style combo bound to a variable, registered with the framework
// dialog that will hold it as the control with the id.
CDashStyleCB* AFMakeDashStyleCombo(void* dashStyle, CWnd* dialog, UINT id)
{
    auto* combo = new CDashStyleCB(static_cast<Gdiplus::DashStyle*>(dashStyle));
    if (auto* owner = dynamic_cast<CAFDialogImpl*>(dialog)) owner->AddControl(combo, static_cast<int>(id));
    return combo;
}
