// CAFSliderConnector: couples a numeric edit with a slider (trackbar) of its dialog. Every value
// the edit shows moves the slider; moving the slider shows its value in the edit, which commits
// it at once.
#pragma once

#include "mfc/SliderCtrl.h"

class CAFSliderConnector {
public:
    CAFSliderConnector() = default;
    CAFSliderConnector(const CAFSliderConnector&) = delete;
    CAFSliderConnector& operator=(const CAFSliderConnector&) = delete;
    virtual ~CAFSliderConnector();

    virtual void ShowSlider(int command);
    virtual void ModifySliderStyle(DWORD remove, DWORD add, UINT flags);
    virtual void ModifySliderExStyle(DWORD remove, DWORD add, UINT flags);
    // The slider moved: a float edit shows position / 100, a long edit the position itself.
    virtual void OnSliderChanged(double value);
    virtual void OnSliderChangedInt(int value);

    // The slider (and an optional label) among the edit's dialog items, with its range.
    void SetSlider(int sliderId, int minimum, int maximum, int labelId = 0);
    int GetSliderPosition() const { return m_position; }
    CSliderCtrl* GetSlider() const { return m_slider; }

protected:
    // Attaches the slider once the edit's window is attached.
    void AttachSlider(CWnd* edit);
    // Moves the slider, except while the slider itself moves the edit.
    void MoveSlider(int position);
    // The slider's position changed by the user.
    virtual void SliderMoved(int position) = 0;

    CSliderCtrl* m_slider = nullptr;
    CWnd* m_label = nullptr;
    int m_sliderId = 0;
    int m_labelId = 0;
    BYTE m_notOwned = 0;
    BYTE m_updating = 0;
    int m_position = 0;
    int m_rangeMin = 0;
    int m_rangeMax = 100;

private:
    friend class CAFConnectedSlider;
    void sliderScrolled();
};
