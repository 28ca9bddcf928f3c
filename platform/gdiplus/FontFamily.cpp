/*
 * Resolves a requested family name to a fontconfig family list. Familiar Windows faces go through
 * a substitution table, while other names must be installed. An empty families_ is what marks a
 * family as unavailable, whatever lastResult_ says, since GetLastStatus clears that when it is
 * read.
 */
#include "gdiplus/FontFamily.h"

#include "gdiplus/GdiplusStartup.h"
#include "gdiplus/TextLayout.h"
#include "win32/kernel/CodePage.h"

#include <algorithm>
#include <cwctype>

namespace Gdiplus {

namespace {

// The same families GDI draws these faces with, so that text looks alike through both.
const char kSans[] = "DejaVu Sans,Liberation Sans,sans-serif";
const char kSerif[] = "DejaVu Serif,Liberation Serif,serif";
const char kMono[] = "DejaVu Sans Mono,Liberation Mono,monospace";

// windowsName must be in lower case, because familiesFor lowers the request before comparing.
struct Substitute {
    const wchar_t* windowsName;
    const char* families;
};

// Windows faces and the installed families that stand in for them.
const Substitute kSubstitutes[] = {
    {L"ms shell dlg", kSans}, {L"ms shell dlg 2", kSans}, {L"tahoma", kSans},       {L"arial", kSans},
    {L"ms sans serif", kSans}, {L"microsoft sans serif", kSans}, {L"segoe ui", kSans}, {L"verdana", kSans},
    {L"system", kSans},        {L"helvetica", kSans},      {L"times new roman", kSerif}, {L"times", kSerif},
    {L"georgia", kSerif},      {L"courier new", kMono},    {L"courier", kMono},       {L"lucida console", kMono},
    {L"consolas", kMono},      {L"fixedsys", kMono},       {L"terminal", kMono},
};

// Gives the table's list, else the name itself in UTF-8 if installed, else an empty string.
// L"Arial" is lowered to L"arial" and yields kSans.
std::string familiesFor(const std::wstring& name)
{
    std::wstring lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
    for (const Substitute& s : kSubstitutes)
        if (lower == s.windowsName)
            return s.families;
    // The lookup uses the caller's spelling, not the lowered one. A comma separates families in a
    // list, so a name containing one is refused.
    std::string utf8 = korvelin::WideToUtf8(name);
    if (!utf8.empty() && utf8.find(',') == std::string::npos && korvelin::gdiplus::FontFamilyInstalled(utf8))
        return utf8;
    return std::string();
}

}  // namespace

// Without a name there is no list, so the family is unavailable until another is assigned to it.
FontFamily::FontFamily() { setStatus(InvalidParameter); }

FontFamily::FontFamily(const WCHAR* name, const FontCollection*)
{
    // The name is resolved even before start-up, so that the generic families made early stay valid.
    Status s = korvelin::gdiplus::StartedStatus();
    if (!name) {
        setStatus(InvalidParameter);
        return;
    }
    name_ = name;
    families_ = familiesFor(name_);
    // GdiplusNotInitialized takes precedence over a name that is not found.
    if (s == Ok && families_.empty())
        s = FontFamilyNotFound;
    setStatus(s);
}

const FontFamily* FontFamily::GenericSansSerif()
{
    // Built on the first call, with thread-safe initialization. Callers borrow the pointer and
    // must not delete it; the serif and monospace functions work the same way.
    static const FontFamily family(L"Microsoft Sans Serif");
    return &family;
}

const FontFamily* FontFamily::GenericSerif()
{
    static const FontFamily family(L"Times New Roman");
    return &family;
}

const FontFamily* FontFamily::GenericMonospace()
{
    static const FontFamily family(L"Courier New");
    return &family;
}

FontFamily* FontFamily::Clone() const
{
    auto* f = new FontFamily();
    f->name_ = name_;
    f->families_ = families_;
    // Replaces the InvalidParameter that the default constructor recorded. The caller owns the
    // copy.
    f->lastResult_ = families_.empty() ? InvalidParameter : Ok;
    return f;
}

Status FontFamily::GetFamilyName(WCHAR name[LF_FACESIZE], LANGID) const
{
    if (!name)
        return setStatus(InvalidParameter);
    // Keeps room for the terminator: a name of 40 characters is cut to its first 31.
    size_t n = std::min<size_t>(name_.size(), LF_FACESIZE - 1);
    std::copy(name_.begin(), name_.begin() + static_cast<std::ptrdiff_t>(n), name);
    name[n] = 0;
    // The name has been written even when the family is unavailable and the call reports
    // InvalidParameter.
    return families_.empty() ? setStatus(InvalidParameter) : Ok;
}

BOOL FontFamily::IsAvailable() const { return !families_.empty(); }

Status FontFamily::GetLastStatus() const
{
    Status s = lastResult_;
    lastResult_ = Ok;
    return s;
}

Status FontFamily::setStatus(Status s) const
{
    if (s != Ok)
        lastResult_ = s;
    return s;
}

}  // namespace Gdiplus
