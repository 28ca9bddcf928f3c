#include "projectfile/Bzip2Decoder.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint64_t kBlockMagic = 0x314159265359ull;
constexpr unsigned kMaxGroups = 6;
constexpr size_t kMaxSelectors = 18002;  // what a 900k block needs, with room to spare
constexpr unsigned kMaxCodeLength = 20;
constexpr unsigned kMaxAlphabet = 258;  // two run symbols, 255 positions, the end of block
constexpr unsigned kGroupSize = 50;     // symbols coded with one table
constexpr unsigned kFastBits = 10;      // codes up to this long are looked up at once

struct CrcTables {
    uint32_t t[8][256];
    CrcTables()
    {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i << 24;
            for (int k = 0; k < 8; ++k)
                c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
            t[0][i] = c;
        }
        // t[k][x]: the register after byte x and k zero bytes.
        for (int k = 1; k < 8; ++k)
            for (uint32_t i = 0; i < 256; ++i)
                t[k][i] = (t[k - 1][i] << 8) ^ t[0][t[k - 1][i] >> 24];
    }
};

const CrcTables& Crc()
{
    static const CrcTables tables;
    return tables;
}

inline uint64_t LoadBigEndian64(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return __builtin_bswap64(v);
}

}  // namespace

// The stream's bits, most significant first, through a 64-bit window. The bits at and above
// `count` (from the top) are the next ones of the stream; bits past its end read as 0, and
// Consumed() then passes the stream's length.
struct BitReader {
    const uint8_t* data;
    size_t size;
    size_t next = 0;  // the byte that goes in at position `count`
    uint64_t window = 0;
    unsigned count = 0;

    BitReader(const uint8_t* d, size_t s, uint64_t bit) : data(d), size(s), next(size_t(bit >> 3))
    {
        Refill();
        Skip(unsigned(bit & 7));
    }
    void Refill()
    {
        if (next < size && size - next >= 8) {
            window |= LoadBigEndian64(data + next) >> count;
            next += (63 - count) >> 3;
            count |= 56;
            return;
        }
        while (count <= 56) {
            const uint64_t byte = next < size ? data[next] : 0;
            window |= byte << (56 - count);
            count += 8;
            ++next;
        }
    }
    void Skip(unsigned n)  // n <= count
    {
        window = n < 64 ? window << n : 0;
        count -= n;
    }
    uint32_t Get(unsigned n)  // 1 to 32 bits
    {
        if (count < n)
            Refill();
        const uint32_t v = uint32_t(window >> (64 - n));
        Skip(n);
        return v;
    }
    uint64_t Consumed() const { return uint64_t(next) * 8 - count; }
    bool Overrun() const { return Consumed() > uint64_t(size) * 8; }
};

// One coding table: canonical codes by length, then by symbol. A code of length L is the
// symbol at offset[L] + (code - first[L]) when code - first[L] < count[L]: the lookup table
// holds that for every code up to kFastBits long, longer ones are found length by length.
struct Bzip2BlockDecoder::Table {
    uint16_t fast[1u << kFastBits];  // length << 9 | symbol, 0 for longer codes and none
    uint32_t first[kMaxCodeLength + 2];
    uint32_t count[kMaxCodeLength + 2];
    uint32_t offset[kMaxCodeLength + 2];
    uint16_t sorted[kMaxAlphabet];
    unsigned maxLength;

    void Build(const uint8_t* lengths, unsigned alphabet)
    {
        std::memset(count, 0, sizeof count);
        maxLength = 0;
        for (unsigned s = 0; s < alphabet; ++s) {
            ++count[lengths[s]];
            maxLength = std::max<unsigned>(maxLength, lengths[s]);
        }
        uint32_t code = 0, at = 0;
        for (unsigned l = 1; l <= kMaxCodeLength; ++l) {
            first[l] = code;
            offset[l] = at;
            at += count[l];
            code = (code + count[l]) << 1;  // below 2^30: at most 258 codes of at most 20 bits
        }
        uint32_t place[kMaxCodeLength + 2];
        std::memcpy(place, offset, sizeof place);
        for (unsigned s = 0; s < alphabet; ++s)
            sorted[place[lengths[s]]++] = uint16_t(s);

        std::memset(fast, 0, sizeof fast);
        for (unsigned l = 1; l <= std::min(maxLength, kFastBits); ++l) {
            // Codes past l bits (too many of one length) are never read.
            const uint32_t end = std::min<uint32_t>(first[l] + count[l], 1u << l);
            for (uint32_t c = first[l]; c < end; ++c) {
                const uint16_t entry = uint16_t(l << 9 | sorted[offset[l] + c - first[l]]);
                const unsigned shift = kFastBits - l;
                std::fill(fast + (c << shift), fast + ((c + 1) << shift), entry);
            }
        }
    }

    // The symbol at the front of the window (at least kMaxCodeLength bits in it), or -1 when no
    // code of the table starts there.
    int Slow(uint64_t window, unsigned& length) const
    {
        for (unsigned l = kFastBits + 1; l <= maxLength; ++l) {
            const uint32_t d = uint32_t(window >> (64 - l)) - first[l];
            if (d < count[l]) {
                length = l;
                return sorted[offset[l] + d];
            }
        }
        return -1;
    }
};

// Takes no memory: its arrays come with the first block, so that a decoder a thread keeps (whose
// construction must not throw) is there even where memory is short.
Bzip2BlockDecoder::Bzip2BlockDecoder() = default;

Bzip2BlockDecoder::~Bzip2BlockDecoder() = default;

uint32_t Bzip2BlockDecoder::UpdateCrc(uint32_t crc, const uint8_t* p, size_t n)
{
    const CrcTables& c = Crc();
    for (; n >= 8; n -= 8, p += 8) {
        const uint32_t a = crc ^ (uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]);
        crc = c.t[7][a >> 24] ^ c.t[6][(a >> 16) & 0xFF] ^ c.t[5][(a >> 8) & 0xFF] ^ c.t[4][a & 0xFF] ^
              c.t[3][p[4]] ^ c.t[2][p[5]] ^ c.t[1][p[6]] ^ c.t[0][p[7]];
    }
    for (; n; --n, ++p)
        crc = (crc << 8) ^ c.t[0][(crc >> 24) ^ *p];
    return crc;
}

bool Bzip2BlockDecoder::ReadTables(BitReader& bits, int level)
{
    m_origin = bits.Get(24);
    if (m_origin > 10 + 100000u * unsigned(level))
        return false;

    // The byte values the block uses: 16 ranges of 16 values.
    const unsigned ranges = bits.Get(16);
    m_inUse = 0;
    for (unsigned r = 0; r < 16; ++r) {
        if (!(ranges & (0x8000u >> r)))
            continue;
        const unsigned values = bits.Get(16);
        for (unsigned v = 0; v < 16; ++v)
            if (values & (0x8000u >> v))
                m_symbols[m_inUse++] = uint8_t(r * 16 + v);
    }
    if (m_inUse == 0)
        return false;
    const unsigned alphabet = m_inUse + 2;

    m_groups = bits.Get(3);
    if (m_groups < 2 || m_groups > kMaxGroups)
        return false;
    const size_t selectors = bits.Get(15);
    if (selectors < 1)
        return false;
    // Each selector is a move-to-front position in unary; those past the most a block can use
    // are read and dropped.
    uint8_t order[kMaxGroups];
    for (unsigned g = 0; g < m_groups; ++g)
        order[g] = uint8_t(g);
    for (size_t i = 0; i < selectors; ++i) {
        unsigned j = 0;
        for (;;) {
            if (bits.count == 0)
                bits.Refill();
            const bool one = bits.window >> 63;
            bits.Skip(1);
            if (!one)
                break;
            if (++j >= m_groups)
                return false;
        }
        if (i < kMaxSelectors) {
            const uint8_t g = order[j];
            for (; j > 0; --j)
                order[j] = order[j - 1];
            order[0] = g;
            m_selector[i] = g;
        }
        if ((i & 1023) == 0 && bits.Overrun())
            return false;
    }
    m_selectors = std::min(selectors, kMaxSelectors);

    // Code lengths: a start, then per symbol changes of one until a 0 bit.
    uint8_t lengths[kMaxAlphabet];
    for (unsigned g = 0; g < m_groups; ++g) {
        unsigned length = bits.Get(5);
        for (unsigned s = 0; s < alphabet; ++s) {
            for (;;) {
                if (length < 1 || length > kMaxCodeLength)
                    return false;
                if (!bits.Get(1))
                    break;
                length = bits.Get(1) ? length - 1 : length + 1;
            }
            lengths[s] = uint8_t(length);
        }
        m_tables[g].Build(lengths, alphabet);
    }
    return !bits.Overrun();
}

// The move-to-front list of a block's byte values. Moving the byte at position k to the front
// shifts the k bytes before it up, or, when fewer bytes follow it, lets the list start one byte
// earlier and shifts the bytes after it down; the list is moved back to the top of its buffer
// when its start reaches the bottom. The moves go in 32-byte steps, with scratch room on both
// sides of the list.
class MoveToFrontList {
public:
    MoveToFrontList(const uint8_t* values, unsigned size) : m_front(kTop), m_size(size)
    {
        std::memset(m_buffer, 0, sizeof m_buffer);
        std::memcpy(m_buffer + m_front, values, size);
    }
    uint8_t Front() const { return m_buffer[m_front]; }
    // k is 1 to size - 1.
    uint8_t Move(unsigned k)
    {
        uint8_t* list = m_buffer + m_front;
        const uint8_t v = list[k];
        if (k <= m_size / 2) {
            for (int j = int(k); j > 0; j -= 32) {
                uint8_t step[32];
                std::memcpy(step, list + j - 32, 32);
                std::memcpy(list + j - 31, step, 32);
            }
            list[0] = v;
            return v;
        }
        for (unsigned j = k; j + 1 < m_size; j += 32) {
            uint8_t step[32];
            std::memcpy(step, list + j + 1, 32);
            std::memcpy(list + j, step, 32);
        }
        if (--m_front < kScratch) {
            std::memmove(m_buffer + kTop + 1, m_buffer + m_front + 1, m_size - 1);
            m_front = kTop;
        }
        m_buffer[m_front] = v;
        return v;
    }

private:
    static constexpr unsigned kScratch = 32;
    static constexpr unsigned kTop = kScratch + 4096;
    uint8_t m_buffer[kTop + 256 + 64];
    unsigned m_front;
    unsigned m_size;
};

Bzip2BlockDecoder::Status Bzip2BlockDecoder::DecodeSymbols(BitReader& bits, size_t limit)
{
    uint32_t* vec = m_vector.get();
    uint32_t counts[256] = {};
    MoveToFrontList list(m_symbols, m_inUse);
    const unsigned endOfBlock = m_inUse + 1;

    size_t n = 0;
    uint32_t run = 0;  // a run of the front byte being read in RUNA/RUNB digits
    unsigned digit = 0;
    for (size_t group = 0;; ++group) {
        if (group >= m_selectors || bits.Overrun())
            return Status::Damaged;
        const Table& table = m_tables[m_selector[group]];
        for (unsigned k = 0; k < kGroupSize; ++k) {
            if (bits.count < kMaxCodeLength)
                bits.Refill();
            unsigned sym, length;
            const unsigned entry = table.fast[bits.window >> (64 - kFastBits)];
            if (entry) {
                sym = entry & 511;
                length = entry >> 9;
            } else {
                const int slow = table.Slow(bits.window, length);
                if (slow < 0)
                    return Status::Damaged;
                sym = unsigned(slow);
            }
            bits.Skip(length);

            if (sym <= 1) {
                // RUNA adds 1 << digit, RUNB 2 << digit; a run past the block is refused
                // before the digit can grow past 20.
                run += (sym + 1) << digit;
                ++digit;
                if (run > limit - n)
                    return Status::Damaged;
                continue;
            }
            if (run) {
                const uint8_t b = list.Front();
                counts[b] += run;
                std::fill(vec + n, vec + n + run, uint32_t(b));
                n += run;
                run = 0;
                digit = 0;
            }
            if (sym == endOfBlock) {
                if (bits.Overrun())
                    return Status::Damaged;
                m_count = n;
                std::memcpy(m_byteCounts, counts, sizeof counts);
                return Status::Decoded;
            }
            if (n >= limit)
                return Status::Damaged;
            const uint8_t b = list.Move(sym - 1);
            ++counts[b];
            vec[n++] = b;
        }
    }
}

namespace {

constexpr uint32_t kStartRow = 1u << 31;  // marks a row where a piece of the walk starts
constexpr uint32_t kRowMask = (1u << 20) - 1;
constexpr size_t kPieceSize = 1024;          // the walk's output comes in pieces of this size
constexpr unsigned kMaxSegments = 256;
constexpr unsigned kWalkers = 12;            // loads under way at once
constexpr size_t kMinSegmentLength = 2048;   // shorter blocks are walked in one go

}  // namespace

size_t Bzip2BlockDecoder::PieceCount(size_t limit)
{
    return limit / kPieceSize + kMaxSegments + 1;
}

bool Bzip2BlockDecoder::Untransform()
{
    uint32_t* vec = m_vector.get();
    const size_t n = m_count;
    // Rows sorted by their first byte: row i's successor is the next row that starts with the
    // byte in row i's last column.
    uint32_t next[256];
    uint32_t sum = 0;
    for (unsigned c = 0; c < 256; ++c) {
        next[c] = sum;
        sum += m_byteCounts[c];
    }
    for (size_t i = 0; i < n; ++i)
        vec[next[vec[i] & 0xFF]++] |= uint32_t(i) << 8;

    // Each step of the walk is one load that gives a byte and the next row, and depends on the
    // step before: a single walk waits for memory at every byte. So the rows are cut into
    // segments at rows spread over the block, the first at the block's first byte, and several
    // segments are walked at once, each until it reaches the start of another; joining them by
    // those starts gives the block in order.
    uint8_t* text = m_text.get();
    const uint32_t first = vec[m_origin] >> 8;
    const unsigned segments = unsigned(std::min<size_t>(kMaxSegments, n / kMinSegmentLength));
    if (segments < 2) {
        uint32_t row = first;
        for (size_t i = 0; i < n; ++i) {
            const uint32_t e = vec[row];
            text[i] = uint8_t(e);
            row = e >> 8;
        }
        return true;
    }

    struct Segment {
        uint32_t start, end;  // rows
        uint32_t firstPiece;
        uint32_t length;
    };
    Segment segment[kMaxSegments];
    uint32_t starts[kMaxSegments];  // row << 8 | segment, ascending
    unsigned count = 0;
    segment[count++] = {first, 0, 0, 0};
    for (unsigned k = 1; k < segments; ++k) {
        const uint32_t row = uint32_t(size_t(k) * n / segments);
        if (row != first && !(vec[row] & kStartRow)) {
            segment[count++] = {row, 0, 0, 0};
            vec[row] |= kStartRow;
        }
    }
    vec[first] |= kStartRow;
    for (unsigned k = 0; k < count; ++k)
        starts[k] = segment[k].start << 8 | k;
    std::sort(starts, starts + count);

    uint8_t* pieces = m_pieces.get();
    uint32_t* pieceNext = m_pieceNext.get();
    uint32_t freePiece = 0;
    struct Walker {
        uint32_t row;
        unsigned segment;
        uint32_t piece;
        uint8_t* out;
        uint8_t* end;
    };
    Walker walkers[kWalkers];
    unsigned active = 0, queued = 0;
    // A segment begins with its start row's byte, in a piece of its own.
    const auto begin = [&](Walker& w, unsigned s) {
        const uint32_t e = vec[segment[s].start];
        w.segment = s;
        w.piece = segment[s].firstPiece = freePiece++;
        w.out = pieces + size_t(w.piece) * kPieceSize;
        w.end = w.out + kPieceSize;
        *w.out++ = uint8_t(e);
        w.row = (e >> 8) & kRowMask;
    };
    while (active < kWalkers && queued < count)
        begin(walkers[active++], queued++);
    while (active) {
        for (unsigned k = 0; k < active;) {
            Walker& w = walkers[k];
            const uint32_t e = vec[w.row];
            if (e & kStartRow) {
                Segment& done = segment[w.segment];
                done.end = w.row;
                done.length = uint32_t(w.out - (pieces + size_t(w.piece) * kPieceSize));
                // Full pieces before the last one.
                for (uint32_t p = done.firstPiece; p != w.piece; p = pieceNext[p])
                    done.length += uint32_t(kPieceSize);
                if (queued < count) {
                    begin(w, queued++);
                    ++k;
                } else {
                    w = walkers[--active];
                }
                continue;
            }
            if (w.out == w.end) {
                pieceNext[w.piece] = freePiece;
                w.piece = freePiece++;
                w.out = pieces + size_t(w.piece) * kPieceSize;
                w.end = w.out + kPieceSize;
            }
            *w.out++ = uint8_t(e);
            w.row = (e >> 8) & kRowMask;
            ++k;
        }
    }

    // The segments in the block's order, from the first one until the walk is back at its start.
    size_t written = 0;
    unsigned s = 0;
    for (unsigned joined = 0;; ++joined) {
        const Segment& piece = segment[s];
        if (joined == count || piece.length > n - written)
            return false;
        size_t left = piece.length;
        for (uint32_t p = piece.firstPiece; left; p = pieceNext[p]) {
            const size_t k = std::min(left, kPieceSize);
            std::memcpy(text + written, pieces + size_t(p) * kPieceSize, k);
            written += k;
            left -= k;
        }
        if (piece.end == first)
            break;
        s = *std::lower_bound(starts, starts + count, piece.end << 8) & 0xFF;
    }
    // The rows of a block whose text repeats (or of a damaged one) make several cycles: the one
    // from the first byte is walked again and again, up to the block's size.
    while (written < n) {
        const size_t k = std::min(written, n - written);
        std::memcpy(text + written, text, k);
        written += k;
    }
    return true;
}

Bzip2BlockDecoder::Status Bzip2BlockDecoder::Decode(const uint8_t* in, size_t size, uint64_t bit, int level)
{
    m_count = m_pos = m_pending = 0;
    m_run = 0;
    m_last = 256;
    m_crc = 0xFFFFFFFFu;
    if (level < 1 || level > 9)
        return Status::Damaged;
    BitReader bits(in, size, bit);
    const uint64_t magicHigh = bits.Get(24);
    const uint64_t magic = magicHigh << 24 | bits.Get(24);
    if (magic != kBlockMagic || bits.Overrun())
        return Status::Damaged;
    m_storedCrc = bits.Get(32);
    if (bits.Get(1))
        return bits.Overrun() ? Status::Damaged : Status::Randomised;
    if (!m_tables)
        m_tables.reset(new Table[kMaxGroups]);
    if (!m_selector)
        m_selector.reset(new uint8_t[kMaxSelectors]);
    if (!ReadTables(bits, level))
        return Status::Damaged;

    const size_t limit = size_t(100000) * size_t(level);
    if (m_capacity < limit) {
        // The old arrays go first, so that the new ones need no more memory than they hold; until
        // all four are there the decoder holds none (a refused one leaves it sound, and the next
        // block asks again).
        m_capacity = 0;
        m_vector.reset();
        m_text.reset();
        m_pieces.reset();
        m_pieceNext.reset();
        m_vector.reset(new uint32_t[limit]);
        m_pieces.reset(new uint8_t[PieceCount(limit) * kPieceSize]);
        m_pieceNext.reset(new uint32_t[PieceCount(limit)]);
        m_text.reset(new uint8_t[limit]);
        m_capacity = limit;
    }
    const Status status = DecodeSymbols(bits, limit);
    if (status != Status::Decoded)
        return status;
    if (m_origin >= m_count) {
        m_count = 0;
        return Status::Damaged;
    }
    m_end = bits.Consumed();
    if (!Untransform()) {
        m_count = 0;
        return Status::Damaged;
    }
    return Status::Decoded;
}

size_t Bzip2BlockDecoder::Emit(uint8_t* out, size_t capacity)
{
    size_t o = 0;
    if (m_pending) {
        const size_t k = std::min(m_pending, capacity);
        std::memset(out, int(m_last), k);
        o = k;
        m_pending -= k;
    }
    const uint8_t* text = m_text.get();
    size_t i = m_pos;
    unsigned last = m_last, run = m_run;
    // Four equal bytes are followed by a count of further repeats.
    while (!m_pending && i < m_count && o < capacity) {
        const unsigned b = text[i++];
        if (run == 4) {
            run = 0;
            const size_t k = std::min<size_t>(b, capacity - o);
            std::memset(out + o, int(last), k);
            o += k;
            m_pending = b - k;
            continue;
        }
        out[o++] = uint8_t(b);
        run = b == last ? run + 1 : 1;
        last = b;
    }
    // A run of four that fills the output is followed by its count: a count of 0 adds no byte,
    // and taking it finishes a block that ends there, so that what follows the block is checked.
    if (run == 4 && !m_pending && i < m_count && text[i] == 0) {
        ++i;
        run = 0;
    }
    m_pos = i;
    m_last = last;
    m_run = run;
    m_crc = UpdateCrc(m_crc, out, o);
    return o;
}

size_t Bzip2BlockDecoder::Remaining() const
{
    const uint8_t* text = m_text.get();
    size_t n = m_pending;
    unsigned last = m_last, run = m_run;
    for (size_t i = m_pos; i < m_count; ++i) {
        const unsigned b = text[i];
        if (run == 4) {
            n += b;
            run = 0;
            continue;
        }
        ++n;
        run = b == last ? run + 1 : 1;
        last = b;
    }
    return n;
}

bool Bzip2BlockDecoder::Sound() const
{
    // A run of four at the very end lacks its count.
    return Finished() && m_run != 4 && ~m_crc == m_storedCrc;
}
