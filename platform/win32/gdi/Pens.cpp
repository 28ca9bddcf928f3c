/*
 * Creates pens as GDI objects that hold a LOGPEN and reads them back for the drawing code.
 * CreatePen packs its arguments and passes them to CreatePenIndirect, which checks the style and
 * registers the object.
 */
#include "win32/gdi/Pens.h"

#include "win32/gdi/GdiObjects.h"
#include "win32/kernel/AnswerNotEnoughMemory.h"

namespace korvelin::gdi {

namespace {

struct PenObject : HPEN__, GdiObject {
    LOGPEN lp{};
    PenObject() : GdiObject(OBJ_PEN) {}
    HGDIOBJ handle() override { return static_cast<HPEN__*>(this); }
    // A null buffer asks for the size needed. A buffer that is too small gets nothing and the
    // answer 0.
    int describe(int size, void* buffer) override
    {
        if (!buffer) return sizeof(LOGPEN);
        if (size < static_cast<int>(sizeof(LOGPEN))) return 0;
        std::memcpy(buffer, &lp, sizeof(LOGPEN));
        return sizeof(LOGPEN);
    }
};

}  // namespace

bool GetPenInfo(HPEN pen, LOGPEN& info)
{
    auto* p = LookupObject<PenObject>(pen, OBJ_PEN);
    if (!p) return false;
    info = p->lp;
    return true;
}

}  // namespace korvelin::gdi

HPEN CreatePen(int style, int width, COLORREF color)
{
    // Drops the top byte of the colour. CreatePenIndirect stores the colour as it receives it.
    LOGPEN lp{static_cast<UINT>(style), POINT{width, 0}, color & 0xFFFFFF};
    return CreatePenIndirect(&lp);
}

HPEN CreatePenIndirect(const LOGPEN* pen)
{
    // Just the low four bits are judged, so 7 to 15 are refused, while 0x12 passes and is stored
    // as 2, PS_DOT.
    if (!pen || (pen->lopnStyle & PS_STYLE_MASK) > PS_INSIDEFRAME) return nullptr;
    return korvelin::AnswerNotEnoughMemory<HPEN>(nullptr, [&] {
        auto obj = std::make_unique<korvelin::gdi::PenObject>();
        obj->lp = *pen;
        obj->lp.lopnStyle &= PS_STYLE_MASK;
        return static_cast<HPEN>(korvelin::gdi::RegisterObject(std::move(obj)));
    });
}
