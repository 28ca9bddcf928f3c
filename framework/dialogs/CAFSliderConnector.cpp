/*
 * Lets a numeric edit drive a trackbar and be driven by it. SetSlider records the ids and the
 * range and has to come before AttachSlider, which does nothing while the slider id is zero and
 * otherwise subclasses the trackbar. From then on reflected scroll messages reach sliderScrolled,
 * which hands the new position to SliderMoved, while MoveSlider carries positions the other way.
 */
#include "framework/dialogs/CAFSliderConnector.h"

// The slider of a connector: its scroll notifications come back reflected from the dialog.
class CAFConnectedSlider : public CSliderCtrl {
public:
    explicit CAFConnectedSlider(CAFSliderConnector* connector) : m_connector(connector) {}
    void HScroll(UINT, UINT) { m_connector->sliderScrolled(); }
    void VScroll(UINT, UINT) { m_connector->sliderScrolled(); }

private:
    CAFSliderConnector* m_connector;
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CAFConnectedSlider, CSliderCtrl)
    ON_WM_HSCROLL_REFLECT()
    ON_WM_VSCROLL_REFLECT()
END_MESSAGE_MAP()

CAFSliderConnector::~CAFSliderConnector()
{
    // The window belongs to the dialog, so it is detached first: deleting a CWnd that still holds
    // a window destroys that window too.
    if (m_slider && !m_notOwned) {
        if (m_slider->m_hWnd) m_slider->UnsubclassWindow();
        delete m_slider;
    }
    m_slider = nullptr;
}

void CAFSliderConnector::SetSlider(int sliderId, int minimum, int maximum, int labelId)
{
    m_sliderId = sliderId;
    m_rangeMin = minimum;
    m_rangeMax = maximum;
    m_labelId = labelId;
}

void CAFSliderConnector::AttachSlider(CWnd* edit)
{
    if (!m_sliderId || m_slider || !edit) return;
    CWnd* parent = edit->GetParent();
    if (!parent) return;
    CWnd* item = parent->GetDlgItem(m_sliderId);
    if (!item) return;
    auto* slider = new CAFConnectedSlider(this);
    if (!slider->SubclassWindow(item->m_hWnd)) {
        delete slider;
        return;
    }
    // Stored only after the subclassing succeeded, so a failed attempt can be repeated.
    m_slider = slider;
    if (m_labelId) m_label = parent->GetDlgItem(m_labelId);
    m_slider->SendMessage(TBM_SETPOS, TRUE, m_position);
    m_slider->SendMessage(TBM_SETRANGE, TRUE, MAKELPARAM(m_rangeMin, m_rangeMax));
    // The trackbar clamps a position to its current range, so the one set after the range counts:
    // under the default range of 0 to 100 a position of 150 becomes 100, and only with 0 to 200 in
    // force does it become 150.
    m_slider->SendMessage(TBM_SETPOS, TRUE, m_position);
}

void CAFSliderConnector::MoveSlider(int position)
{
    if (m_updating) return;
    // Kept even without a slider, so that AttachSlider can show it later.
    m_position = position;
    if (m_slider && m_slider->m_hWnd) m_slider->SendMessage(TBM_SETPOS, TRUE, position);
}

void CAFSliderConnector::sliderScrolled()
{
    if (!m_slider || !m_slider->m_hWnd) return;
    int position = static_cast<int>(m_slider->SendMessage(TBM_GETPOS, 0, 0));
    m_position = position;
    // While this is set MoveSlider returns at once, so an edit that reports its new value back
    // does not move the slider again.
    m_updating = 1;
    SliderMoved(position);
    m_updating = 0;
}

void CAFSliderConnector::ShowSlider(int command)
{
    if (m_slider && m_slider->m_hWnd) m_slider->ShowWindow(command);
    if (m_label && m_label->m_hWnd) m_label->ShowWindow(command);
}

void CAFSliderConnector::ModifySliderStyle(DWORD remove, DWORD add, UINT flags)
{
    if (m_slider && m_slider->m_hWnd) m_slider->ModifyStyle(remove, add, flags);
}

void CAFSliderConnector::ModifySliderExStyle(DWORD remove, DWORD add, UINT flags)
{
    if (m_slider && m_slider->m_hWnd) m_slider->ModifyStyleEx(remove, add, flags);
}

void CAFSliderConnector::OnSliderChanged(double) {}
void CAFSliderConnector::OnSliderChangedInt(int) {}
