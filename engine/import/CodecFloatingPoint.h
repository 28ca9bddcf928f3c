// The geometry codec's arithmetic runs with every floating-point exception masked and rounding to
// nearest (double is the 53-bit format on this platform), whatever the calling thread had set;
// encoder and decoder must round alike for the decoder to rebuild exactly what the encoder
// predicted from. The caller's environment, flags included, is back when the scope ends.
#pragma once

#include <cfenv>

class CodecFloatingPointScope {
public:
    CodecFloatingPointScope()
    {
        std::feholdexcept(&m_saved);
        std::fesetround(FE_TONEAREST);
    }
    ~CodecFloatingPointScope() { std::fesetenv(&m_saved); }
    CodecFloatingPointScope(const CodecFloatingPointScope&) = delete;
    CodecFloatingPointScope& operator=(const CodecFloatingPointScope&) = delete;

private:
    std::fenv_t m_saved;
};
