// Work that memory ran short for, tried again at later chances (a frame, a use): after twice as
// many chances each time it runs short again, from 2 up to kMostPassedOver. Tried at every chance
// it would cost each one as long as the shortage lasts; the longest wait is about two seconds of
// frames.
#pragma once

#include <algorithm>
#include <cstdint>

class ShortageRetry {
public:
    static constexpr uint8_t kMostPassedOver = 64;

    // Whether this chance is one to try at; a chance passed over counts towards the next try.
    bool TryNow()
    {
        if (m_passOver == 0)
            return true;
        --m_passOver;
        return false;
    }
    // The try ran short once more: the chances passed over before the next one double.
    void RanShort()
    {
        m_interval = uint8_t(std::clamp(m_interval * 2, 2, int(kMostPassedOver)));
        m_passOver = m_interval;
    }
    // The work got its memory, or is wanted anew: the next chance tries.
    void Reset() { m_interval = m_passOver = 0; }

    // Chances passed over between the last two tries (0 before one ran short).
    uint8_t Interval() const { return m_interval; }

private:
    uint8_t m_interval = 0;
    uint8_t m_passOver = 0;
};
