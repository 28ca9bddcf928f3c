/*
 * Compiles a BEGIN ... END block into raw bytes, taking strings and numeric expressions from the
 * token stream in turn and appending each to one ByteWriter.
 */
#include "tools/rc/compiler/InlineData.h"

#include "tools/rc/compiler/TemplateWriter.h"

namespace rc {

std::vector<uint8_t> CompileInlineData(TokenStream& ts)
{
    ts.expectBegin("of the data");
    ByteWriter w;
    while (!ts.acceptEnd()) {
        if (ts.atEnd())
            ts.error("missing END of the data");
        if (ts.atString()) {
            Token s = ts.next();
            if (s.wide) {
                for (char16_t c : s.wideText)
                    w.u16(static_cast<uint16_t>(c));
            } else {
                w.append(s.narrow.data(), s.narrow.size());
            }
        } else {
            // Copied before expression() consumes it, so that a range error points at the start of
            // the value.
            const Token at = ts.peek();
            Number n = ts.expression();
            if (n.isLong) {
                w.u32(n.value);
            } else {
                // Negative 16-bit values sit at the top of the unsigned range: 0xFFFFFFFF passes
                // and becomes 0xFFFF, while 0x10000 is refused.
                if (n.value > 0xFFFF && n.value < 0xFFFF8000u)
                    TokenStream::errorAt(at, "value does not fit in 16 bits (write it with an L suffix)");
                w.u16(static_cast<uint16_t>(n.value));
            }
        }
        ts.acceptPunct(",");
    }
    return std::move(w.bytes());
}

}  // namespace rc
