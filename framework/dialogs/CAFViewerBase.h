// CAFViewerBase: the base of the framework's preview windows. It paints through OnPaint, takes
// part in dialog data exchange without a value, and deletes itself after its window is destroyed
// when auto delete is on.
#pragma once

#include "mfc/Wnd.h"

class CAFViewerBase : public CWnd {
    DECLARE_DYNAMIC(CAFViewerBase)
public:
    CAFViewerBase() = default;

    virtual void SetAutoDelete(int autoDelete);
    virtual void OnPaint() = 0;
    // A viewer has no value: always 1.
    virtual LRESULT UpdateData(WPARAM flags, LPARAM scope);

    int GetAutoDelete() const { return m_autoDelete; }

protected:
    void PostNcDestroy() override;
    afx_msg LRESULT OnUpdateDataMessage(WPARAM wParam, LPARAM lParam);

    int m_autoDelete = 0;

    DECLARE_MESSAGE_MAP()
};
