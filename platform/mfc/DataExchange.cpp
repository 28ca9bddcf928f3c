/*
 * Moves dialog values between controls and variables, one call for each field, in the direction
 * m_bSaveAndValidate gives. A DDX function looks its control up through PrepareCtrl or
 * PrepareEditCtrl, which record the id and whether it is an edit. A DDV function has no id of its
 * own and leans on that record, so it must directly follow the DDX call for its field. Failures
 * end in CDataExchange::Fail, which throws: later fields are not touched, while earlier ones keep
 * the values already stored.
 */
#include "mfc/DataExchange.h"

#include "mfc/Exception.h"
#include "mfc/MessageBoxes.h"
#include "mfc/Wnd.h"
#include "win32/controls/ComboBox.h"
#include "win32/controls/Edit.h"
#include "win32/controls/ListBox.h"
#include "win32/user/DialogManager.h"
#include "win32/user/Focus.h"
#include "win32/user/MessageBox.h"
#include "win32/user/Window.h"
#include "win32/user/WindowTree.h"

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace {

// FromHandle supplies a CWnd even for a control without an object of its own, so the CString form
// of GetWindowText can be used.
CString windowText(HWND hWnd)
{
    CString text;
    CWnd::FromHandle(hWnd)->GetWindowText(text);
    return text;
}

// A whole number with optional blanks around it; false for anything else or out of range.
bool parseLong(const char* text, long long lo, long long hi, long long& out)
{
    while (*text == ' ' || *text == '\t') ++text;
    // An empty or blank field is an error, not zero.
    if (!*text) return false;
    char* end = nullptr;
    // strtoll sets errno only on failure, so an ERANGE left by an earlier call would reject a good
    // number.
    errno = 0;
    long long v = std::strtoll(text, &end, 10);
    // Text without digits leaves end at the start; a number beyond 64 bits comes back clamped and
    // shows only through ERANGE.
    if (end == text || errno == ERANGE) return false;
    while (*end == ' ' || *end == '\t') ++end;
    // Nothing but blanks may follow the digits: "12 " passes, "12a" and "1 2" do not. The caller's
    // limits then apply, so "300" fails for a BYTE and "-1" for a UINT.
    if (*end || v < lo || v > hi) return false;
    out = v;
    return true;
}

// The floating-point counterpart, without limits. Exponents count, so "1.5e3" gives 1500, while
// "1.5kg" fails on the rest. The decimal sign is that of the C locale.
bool parseDouble(const char* text, double& out)
{
    while (*text == ' ' || *text == '\t') ++text;
    if (!*text) return false;
    char* end = nullptr;
    double v = std::strtod(text, &end);
    if (end == text) return false;
    while (*end == ' ' || *end == '\t') ++end;
    if (*end) return false;
    out = v;
    return true;
}

// Works in long long so that one body serves each integer type, UINT_MAX included. lo and hi must
// lie within T's range, as the cast back relies on it. On a failed parse value keeps its old
// content.
template <typename T>
void exchangeInteger(CDataExchange* pDX, int nIDC, T& value, long long lo, long long hi, UINT nIDPrompt)
{
    HWND ctrl = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        long long v;
        if (!parseLong(windowText(ctrl), lo, hi, v)) {
            AfxMessageBox(nIDPrompt);
            // Does not return, so v is set whenever the assignment below is reached.
            pDX->Fail();
        }
        value = static_cast<T>(v);
    } else {
        char text[32];
        // A negative lower limit marks a signed type. 32 characters are ample, as a 64-bit number
        // needs at most 20 and the terminator.
        if (lo < 0) std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
        else std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(value));
        AfxSetWindowText(ctrl, text);
    }
}

template <typename T>
void exchangeFloat(CDataExchange* pDX, int nIDC, T& value, int digits)
{
    HWND ctrl = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        double v;
        if (!parseDouble(windowText(ctrl), v)) {
            AfxMessageBox(AFX_IDP_PARSE_REAL);
            pDX->Fail();
        }
        value = static_cast<T>(v);
    } else {
        char text[64];
        // Prints significant digits, not decimals: with 6 digits 0.1f shows as 0.1 instead of its
        // binary tail, and 1234567 as 1.23457e+06.
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
        AfxSetWindowText(ctrl, text);
    }
}

// Puts the limits into the prompt text and shows it before Fail moves the focus and throws, so
// callers need no return after it.
void failRange(CDataExchange* pDX, UINT nIDPrompt, const char* lo, const char* hi)
{
    CString prompt;
    AfxFormatString2(prompt, nIDPrompt, lo, hi);
    AfxMessageBox(prompt, MB_ICONEXCLAMATION, nIDPrompt);
    pDX->Fail();
}

}  // namespace

CDataExchange::CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate)
    : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd), m_idLastControl(0), m_bEditLastControl(FALSE)
{
}

HWND CDataExchange::PrepareCtrl(int nIDC)
{
    HWND ctrl = ::GetDlgItem(m_pDlgWnd->m_hWnd, nIDC);
    // Thrown before the id is recorded, so the record still names the previous control.
    if (!ctrl) AfxThrowNotSupportedException();
    m_idLastControl = nIDC;
    m_bEditLastControl = FALSE;
    return ctrl;
}

HWND CDataExchange::PrepareEditCtrl(int nIDC)
{
    HWND ctrl = PrepareCtrl(nIDC);
    // Set after PrepareCtrl, which clears it.
    m_bEditLastControl = TRUE;
    return ctrl;
}

void CDataExchange::Fail()
{
    // An id of 0 means that no control was prepared yet, so there is nothing to go back to.
    if (m_bSaveAndValidate && m_idLastControl != 0) {
        // Back to the offending control, its text selected for typing over.
        HWND ctrl = ::GetDlgItem(m_pDlgWnd->m_hWnd, m_idLastControl);
        if (ctrl) {
            ::SetFocus(ctrl);
            // 0 and -1 select the whole text; only controls prepared as edits are sent this
            // message.
            if (m_bEditLastControl) ::SendMessageA(ctrl, EM_SETSEL, 0, -1);
        }
    }
    // CDialog::UpdateData catches this type silently, because the message box has already been
    // shown.
    AfxThrowUserException();
}

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value)
{
    HWND ctrl = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) value = windowText(ctrl);
    else AfxSetWindowText(ctrl, value);
}

void DDX_Text(CDataExchange* pDX, int nIDC, int& value) { exchangeInteger(pDX, nIDC, value, INT_MIN, INT_MAX, AFX_IDP_PARSE_INT); }
// The lower limit of 0 also makes exchangeInteger print the value as unsigned.
void DDX_Text(CDataExchange* pDX, int nIDC, UINT& value) { exchangeInteger(pDX, nIDC, value, 0, UINT_MAX, AFX_IDP_PARSE_UINT); }
void DDX_Text(CDataExchange* pDX, int nIDC, short& value) { exchangeInteger(pDX, nIDC, value, SHRT_MIN, SHRT_MAX, AFX_IDP_PARSE_INT); }
void DDX_Text(CDataExchange* pDX, int nIDC, BYTE& value) { exchangeInteger(pDX, nIDC, value, 0, 255, AFX_IDP_PARSE_BYTE); }
// Windows' long is 32 bits wide; so is the range a long field accepts.
void DDX_Text(CDataExchange* pDX, int nIDC, long& value) { exchangeInteger(pDX, nIDC, value, INT_MIN, INT_MAX, AFX_IDP_PARSE_INT); }
// FLT_DIG is 6, the decimal digits a float holds reliably; the double version uses 15.
void DDX_Text(CDataExchange* pDX, int nIDC, float& value) { exchangeFloat(pDX, nIDC, value, FLT_DIG); }
void DDX_Text(CDataExchange* pDX, int nIDC, double& value) { exchangeFloat(pDX, nIDC, value, DBL_DIG); }

void DDX_Check(CDataExchange* pDX, int nIDC, int& value)
{
    HWND ctrl = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        value = static_cast<int>(::SendMessageA(ctrl, BM_GETCHECK, 0, 0));
    } else {
        // Corrects the caller's variable as well: a 5 is shown unchecked and becomes 0.
        if (value < 0 || value > 2) value = 0;
        ::SendMessageA(ctrl, BM_SETCHECK, static_cast<WPARAM>(value), 0);
    }
}

void DDX_Radio(CDataExchange* pDX, int nIDC, int& value)
{
    HWND ctrl = pDX->PrepareCtrl(nIDC);
    // Stays -1 if the walk below finds no checked button.
    if (pDX->m_bSaveAndValidate) value = -1;
    // The group runs from nIDC up to the next control that starts a group.
    int index = 0;
    for (HWND h = ctrl; h; h = ::GetWindow(h, GW_HWNDNEXT)) {
        // The first control is exempt, since it normally carries WS_GROUP itself and would end the
        // walk at once.
        if (h != ctrl && (::GetWindowLongA(h, GWL_STYLE) & WS_GROUP)) break;
        // Other controls in the group are passed over without counting: radio, label, radio gives
        // the indexes 0 and 1.
        if (!(::SendMessageA(h, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON)) continue;
        if (pDX->m_bSaveAndValidate) {
            // Should more than one button be checked, the last one wins.
            if (::SendMessageA(h, BM_GETCHECK, 0, 0) == BST_CHECKED) value = index;
        } else {
            ::SendMessageA(h, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
        }
        ++index;
    }
}

void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index)
{
    HWND ctrl = pDX->PrepareCtrl(nIDC);
    // CB_ERR is -1, so no selection arrives as -1, and loading -1 clears the selection.
    if (pDX->m_bSaveAndValidate) index = static_cast<int>(::SendMessageA(ctrl, CB_GETCURSEL, 0, 0));
    else ::SendMessageA(ctrl, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

namespace {

// findMessage decides whether loading matches by prefix or by the whole text; saving is the same
// for both.
void exchangeComboString(CDataExchange* pDX, int nIDC, CString& value, UINT findMessage)
{
    HWND ctrl = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        // The text of the edit field, or of the selected item of a drop-down list.
        value = windowText(ctrl);
        if (value.IsEmpty()) {
            int sel = static_cast<int>(::SendMessageA(ctrl, CB_GETCURSEL, 0, 0));
            // Without a selection, or with CB_ERR as the length, n is not positive and value stays
            // empty.
            int n = sel >= 0 ? static_cast<int>(::SendMessageA(ctrl, CB_GETLBTEXTLEN, static_cast<WPARAM>(sel), 0)) : 0;
            if (n > 0) {
                int got = static_cast<int>(::SendMessageA(ctrl, CB_GETLBTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(value.GetBufferSetLength(n))));
                // GetBufferSetLength leaves room for the terminator that the control writes. An
                // error becomes 0 here, because ReleaseBuffer takes -1 as a request to measure the
                // string.
                value.ReleaseBuffer(got < 0 ? 0 : got);
            }
        }
    } else {
        // Starting after item -1 searches from the first item.
        LRESULT found = ::SendMessageA(ctrl, findMessage, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(static_cast<LPCSTR>(value)));
        if (found != CB_ERR) ::SendMessageA(ctrl, CB_SETCURSEL, static_cast<WPARAM>(found), 0);
        else AfxSetWindowText(ctrl, value);
    }
}

}  // namespace

void DDX_CBString(CDataExchange* pDX, int nIDC, CString& value) { exchangeComboString(pDX, nIDC, value, CB_FINDSTRING); }

void DDX_CBStringExact(CDataExchange* pDX, int nIDC, CString& value) { exchangeComboString(pDX, nIDC, value, CB_FINDSTRINGEXACT); }

void DDX_LBIndex(CDataExchange* pDX, int nIDC, int& index)
{
    HWND ctrl = pDX->PrepareCtrl(nIDC);
    // Meant for single-selection lists: with multiple selection LB_GETCURSEL answers the focused
    // item and LB_SETCURSEL does not work.
    if (pDX->m_bSaveAndValidate) index = static_cast<int>(::SendMessageA(ctrl, LB_GETCURSEL, 0, 0));
    else ::SendMessageA(ctrl, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void DDX_LBString(CDataExchange* pDX, int nIDC, CString& value)
{
    HWND ctrl = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        // Cleared first, so that a list without a selection saves an empty string and not the old
        // value.
        value.Empty();
        int sel = static_cast<int>(::SendMessageA(ctrl, LB_GETCURSEL, 0, 0));
        int n = sel >= 0 ? static_cast<int>(::SendMessageA(ctrl, LB_GETTEXTLEN, static_cast<WPARAM>(sel), 0)) : 0;
        if (n > 0) {
            int got = static_cast<int>(::SendMessageA(ctrl, LB_GETTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(value.GetBufferSetLength(n))));
            value.ReleaseBuffer(got < 0 ? 0 : got);
        }
    } else {
        // Matches by prefix; when nothing matches, the -1 sent below removes the selection.
        LRESULT found = ::SendMessageA(ctrl, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(static_cast<LPCSTR>(value)));
        ::SendMessageA(ctrl, LB_SETCURSEL, static_cast<WPARAM>(found == LB_ERR ? -1 : found), 0);
    }
}

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl)
{
    // Later exchanges of the same dialog find the object attached and must not subclass again.
    // They also leave the recorded control as it was.
    if (rControl.m_hWnd) return;
    HWND ctrl = pDX->PrepareCtrl(nIDC);
    if (!rControl.SubclassWindow(ctrl)) AfxThrowNotSupportedException();
}

// On saving, a longer text is refused; on loading, the edit prepared last gets the limit, so that
// typing cannot pass it.
void DDV_MaxChars(CDataExchange* pDX, const CString& value, int nChars)
{
    if (pDX->m_bSaveAndValidate && value.GetLength() > nChars) {
        char number[16];
        std::snprintf(number, sizeof number, "%d", nChars);
        CString prompt;
        AfxFormatString1(prompt, AFX_IDP_PARSE_STRING_SIZE, number);
        AfxMessageBox(prompt, MB_ICONEXCLAMATION, AFX_IDP_PARSE_STRING_SIZE);
        pDX->Fail();
    } else if (!pDX->m_bSaveAndValidate && pDX->m_idLastControl != 0 && pDX->m_bEditLastControl) {
        ::SendDlgItemMessageA(pDX->m_pDlgWnd->m_hWnd, pDX->m_idLastControl, EM_LIMITTEXT, static_cast<WPARAM>(nChars), 0);
    }
}

void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal)
{
    // Loading is not checked, so a variable out of range is still shown. On saving, the variable
    // already holds the refused value when this fails: 5 against 1 to 4 remains 5.
    if (!pDX->m_bSaveAndValidate || (value >= minVal && value <= maxVal)) return;
    char lo[16], hi[16];
    std::snprintf(lo, sizeof lo, "%d", minVal);
    std::snprintf(hi, sizeof hi, "%d", maxVal);
    failRange(pDX, AFX_IDP_PARSE_INT_RANGE, lo, hi);
}

void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minVal, UINT maxVal)
{
    if (!pDX->m_bSaveAndValidate || (value >= minVal && value <= maxVal)) return;
    char lo[16], hi[16];
    std::snprintf(lo, sizeof lo, "%u", minVal);
    std::snprintf(hi, sizeof hi, "%u", maxVal);
    failRange(pDX, AFX_IDP_PARSE_INT_RANGE, lo, hi);
}

void DDV_MinMaxLong(CDataExchange* pDX, long value, long minVal, long maxVal)
{
    if (!pDX->m_bSaveAndValidate || (value >= minVal && value <= maxVal)) return;
    // Wide enough for a 64-bit long, where the 16 above suit 32-bit values.
    char lo[24], hi[24];
    std::snprintf(lo, sizeof lo, "%ld", minVal);
    std::snprintf(hi, sizeof hi, "%ld", maxVal);
    failRange(pDX, AFX_IDP_PARSE_INT_RANGE, lo, hi);
}

void DDV_MinMaxFloat(CDataExchange* pDX, float const& value, float minVal, float maxVal)
{
    // Both comparisons are false for a NaN, so it is refused on saving.
    if (!pDX->m_bSaveAndValidate || (value >= minVal && value <= maxVal)) return;
    char lo[32], hi[32];
    std::snprintf(lo, sizeof lo, "%.*g", FLT_DIG, static_cast<double>(minVal));
    std::snprintf(hi, sizeof hi, "%.*g", FLT_DIG, static_cast<double>(maxVal));
    failRange(pDX, AFX_IDP_PARSE_REAL_RANGE, lo, hi);
}

void DDV_MinMaxDouble(CDataExchange* pDX, double const& value, double minVal, double maxVal)
{
    if (!pDX->m_bSaveAndValidate || (value >= minVal && value <= maxVal)) return;
    char lo[32], hi[32];
    std::snprintf(lo, sizeof lo, "%.*g", DBL_DIG, minVal);
    std::snprintf(hi, sizeof hi, "%.*g", DBL_DIG, maxVal);
    failRange(pDX, AFX_IDP_PARSE_REAL_RANGE, lo, hi);
}
