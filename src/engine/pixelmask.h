#pragma once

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

// The first index in [from, end) whose byte is not zero; end when none is.
inline int nextSet(const uchar* mask, int from, int end)
{
    while (from + 8 <= end) {
        quint64 word;
        std::memcpy(&word, mask + from, 8);
        if (word != 0)
            break;
        from += 8;
    }
    while (from < end && mask[from] == 0)
        ++from;
    return from;
}

// The first index in [from, end) whose byte is zero; end when none is.
inline int nextClear(const uchar* mask, int from, int end)
{
    constexpr quint64 kAllSet = 0x0101010101010101ull;
    while (from + 8 <= end) {
        quint64 word;
        std::memcpy(&word, mask + from, 8);
        if (word != kAllSet)
            break;
        from += 8;
    }
    while (from < end && mask[from] != 0)
        ++from;
    return from;
}

// out[i] = 1 where pixels a[i] and b[i] (i < n) differ by at most
// tolerance in each of red, green and blue, else 0. Worked out a byte at a
// time into scratch first (the loops the compiler makes vector code of
// best), then a pixel at a time from its three colour bytes.
inline void nearMask(const QRgb* a, const QRgb* b, int n, int tolerance, uchar* out, std::vector<uchar>& scratch)
{
    scratch.resize(size_t(4) * n);
    const uchar* pa = reinterpret_cast<const uchar*>(a);
    const uchar* pb = reinterpret_cast<const uchar*>(b);
    uchar* far = scratch.data();
    const uchar t = uchar(tolerance);
    for (int i = 0; i < 4 * n; ++i)
        far[i] = uchar(std::max(pa[i], pb[i]) - std::min(pa[i], pb[i])) > t ? 1 : 0;
    for (int i = 0; i < n; ++i) {
        quint32 word;
        std::memcpy(&word, far + 4 * i, 4);
        // Alpha is the high byte of a QRgb in memory and in the word alike.
        out[i] = (word & 0x00ffffffu) == 0 ? 1 : 0;
    }
}

} // namespace lumaread::pixelmask
