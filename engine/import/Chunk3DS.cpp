/*
 * Steps through sibling chunks by their headers alone; a caller can descend by starting another
 * walker on a chunk's [begin, end).
 */
#include "engine/import/Chunk3DS.h"

#include "engine/core/ByteOrder.h"

bool ChunkWalker3DS::Next(Chunk3DS& chunk)
{
    if (m_position >= m_end || m_end - m_position < kHeaderSize)
        return false;
    const uint32_t length = LoadU32(m_data + m_position + 2);
    // Comparing length with the bytes left, instead of adding it to the position, cannot wrap.
    if (length < kHeaderSize || length > m_end - m_position) {
        if (m_misfit && !m_misfit->found)
            *m_misfit = {true, LoadU16(m_data + m_position), m_position + length, m_end};
        m_position = m_end;
        return false;
    }
    chunk.id = LoadU16(m_data + m_position);
    chunk.begin = m_position + kHeaderSize;
    chunk.end = m_position + length;
    m_position = chunk.end;
    return true;
}
