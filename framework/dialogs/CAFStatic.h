// CAFStatic: a static text (or group box) drawn over the background of the dialog or container it
// sits in. Framework dialogs turn their unregistered static texts and unnamed group boxes into
// these; the object deletes itself when its window is destroyed.
#pragma once

#include "mfc/Static.h"

struct IAFControlConnector;
struct IAFControlConnectorFactory;

class CAFStatic : public CStatic {
    DECLARE_DYNAMIC(CAFStatic)
public:
    CAFStatic() = default;
    ~CAFStatic() override;

    // A static text has no value: always 1.
    virtual LRESULT UpdateData(WPARAM flags, LPARAM scope);
    virtual LRESULT SetConnector(IAFControlConnectorFactory* factory);
    // The platform's drawing of the text (PRF_CHECKVISIBLE | PRF_CLIENT); 0.
    virtual LRESULT PaintClient(HDC dc, LPARAM flags);

    IAFControlConnector* GetConnector() const { return m_connector; }

protected:
    void PostNcDestroy() override;

    afx_msg HBRUSH CtlColor(CDC* dc, UINT ctlColor);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnPaint();
    afx_msg LRESULT OnPrintClientMessage(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSetTextMessage(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnUpdateDataMessage(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnCreateConnector(WPARAM wParam, LPARAM lParam);

    IAFControlConnector* m_connector = nullptr;

    DECLARE_MESSAGE_MAP()
};
