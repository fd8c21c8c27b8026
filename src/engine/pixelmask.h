#pragma once

#include <QtAlgorithms>
#include <QtGlobal>

#include <QRgb>

#include <algorithm>
#include <cstring>
#include <vector>

// Masks of one byte per pixel (0 or 1), as the plan's passes over a row
// make them: a loop without branches over the row's pixels, which the
// compiler turns into vector code, then the runs of the mask found a word
// of eight pixels at a time. Most of a screenshot's row is one run.
namespace lumaread::pixelmask {

// Masks hold this many bytes more than their pixels, so that a word of
// eight can be read from any of their pixels on.
constexpr int kMaskPadding = 8;

// The index of the first byte that is not zero in word, as read from
// memory (a byte of 0 or 1 each); 8 when there is none.
inline int firstByteSet(quint64 word)
{
    if (word == 0)
        return 8;
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    return int(qCountTrailingZeroBits(word) / 8);
#else
    return int(qCountLeadingZeroBits(word) / 8);
#endif
}

// The bytes of a word read from memory of which the first count (1 to 8)
// are kept.
inline quint64 firstBytes(quint64 word, int count)
{
    if (count >= 8)
        return word;
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    return word & ((quint64(1) << (8 * count)) - 1);
#else
    return word & ~(~quint64(0) >> (8 * count));
#endif
}

// The first index in [from, end) whose byte is not zero; end when none is.
// mask holds kMaskPadding bytes past end.
inline int nextSet(const uchar* mask, int from, int end)
{
    for (; from < end; from += 8) {
        quint64 word;
        std::memcpy(&word, mask + from, 8);
        word = firstBytes(word, end - from);
        if (word != 0)
            return from + firstByteSet(word);
    }
    return end;
}

// The first index in [from, end) whose byte is zero; end when none is.
// mask holds kMaskPadding bytes past end.
inline int nextClear(const uchar* mask, int from, int end)
{
    constexpr quint64 kAllSet = 0x0101010101010101ull;
    for (; from < end; from += 8) {
        quint64 word;
        std::memcpy(&word, mask + from, 8);
        word = firstBytes(word ^ kAllSet, end - from);
        if (word != 0)
            return from + firstByteSet(word);
    }
    return end;
}

// Pixels are taken in stretches of this many: a stretch of one colour (most
// of a screenshot's rows) is decided at once.
constexpr int kStretch = 64;

// Whether the n pixels from p are all one colour (alpha included).
inline bool isOneColour(const QRgb* p, int n)
{
    return n <= 1 || std::memcmp(p, p + 1, size_t(4) * (n - 1)) == 0;
}

// out[x] = test(line[x]) (0 or 1) for the n pixels of a row; a row of one
// colour (between lines of text) and each stretch of one colour are decided
// by one test, the other stretches pixel by pixel in a loop without
// branches, which the compiler makes vector code of.
template<typename Test>
inline void maskRow(const QRgb* line, int n, uchar* out, Test test)
{
    const bool oneColour = isOneColour(line, n);
    const int stretch = oneColour ? n : kStretch;
    for (int from = 0; from < n; from += stretch) {
        const int to = std::min(n, from + stretch);
        if (oneColour || isOneColour(line + from, to - from)) {
            std::memset(out + from, test(line[from]), size_t(to - from));
            continue;
        }
        for (int x = from; x < to; ++x)
            out[x] = test(line[x]);
    }
}

// out[i] = 1 where pixels a[i] and b[i] (i < n) differ by at most
// tolerance in each of red, green and blue, else 0. Stretches that are the
// same in a and b (most of a screenshot's rows, and a row and
// the one above it) are 1 at once; the others are worked out a byte at a
// time into scratch first (the loops the compiler makes vector code of
// best), then a pixel at a time from its three colour bytes.
inline void nearMask(const QRgb* a, const QRgb* b, int n, int tolerance, uchar* out, std::vector<uchar>& scratch)
{
    // A row the same as the one above it (the rows between lines of
    // text) in one look.
    if (std::memcmp(a, b, size_t(4) * n) == 0) {
        std::memset(out, 1, size_t(n));
        return;
    }
    scratch.resize(size_t(4) * kStretch);
    uchar* apart = scratch.data();
    const uchar t = uchar(tolerance);
    for (int from = 0; from < n; from += kStretch) {
        const int count = std::min(kStretch, n - from);
        if (std::memcmp(a + from, b + from, size_t(4) * count) == 0) {
            std::memset(out + from, 1, size_t(count));
            continue;
        }
        const uchar* pa = reinterpret_cast<const uchar*>(a + from);
        const uchar* pb = reinterpret_cast<const uchar*>(b + from);
        for (int i = 0; i < 4 * count; ++i)
            apart[i] = uchar(std::max(pa[i], pb[i]) - std::min(pa[i], pb[i])) > t ? 1 : 0;
        uchar* o = out + from;
        for (int i = 0; i < count; ++i) {
            quint32 word;
            std::memcpy(&word, apart + 4 * i, 4);
            // Alpha is the high byte of a QRgb in memory and in the word alike.
            o[i] = (word & 0x00ffffffu) == 0 ? 1 : 0;
        }
    }
}

} // namespace lumaread::pixelmask
