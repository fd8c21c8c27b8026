/*
 * Builds picture files in memory that are small or quick to read beside the work of decoding or
 * rendering them. The PNG is assembled from length-prefixed, checksummed chunks around one zlib
 * stream, the BMP is a header with almost nothing behind it, and the SVG is text whose points come
 * from a fixed-seed generator. The functions keep no state between calls, and the caller gets the
 * bytes, not a file.
 */
#include "bombs.h"

#include <zlib.h>

#include <vector>

namespace bench {

namespace {

void appendBigEndian(QByteArray& out, quint32 v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char((v >> shift) & 0xff));
}

// The length counts data alone, while the CRC covers type and data together, hence the joined
// copy. type must have at least four characters, since exactly four are read.
void appendChunk(QByteArray& out, const char* type, const QByteArray& data)
{
    appendBigEndian(out, quint32(data.size()));
    QByteArray typed = QByteArray(type, 4) + data;
    out += typed;
    appendBigEndian(out, quint32(crc32(0L, reinterpret_cast<const Bytef*>(typed.constData()),
                                       uInt(typed.size()))));
}

} // namespace

QByteArray pngBomb(quint32 width, quint32 height, int bitDepth, int colourType)
{
    const int channels = colourType == 2 ? 3 : 1;
    // Rounded up to whole bytes: 40000 one-bit grey pixels give (40000 + 7) / 8 = 5000. The 64-bit
    // cast comes first so that a large width does not overflow the product.
    const quint64 rowBytes = (quint64(width) * channels * bitDepth + 7) / 8;

    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray header;
    appendBigEndian(header, width);
    appendBigEndian(header, height);
    header.append(char(bitDepth));
    header.append(char(colourType));
    header.append(3, '\0'); // deflate, adaptive filtering, no interlace
    appendChunk(png, "IHDR", header);

    z_stream stream{};
    deflateInit(&stream, Z_BEST_COMPRESSION);
    std::vector<Bytef> row(size_t(rowBytes + 1), 0); // filter byte 0, then the pixels
    std::vector<Bytef> buffer(1 << 16);
    QByteArray compressed;
    // Runs height + 1 times. The same zero row is fed for each line, and the extra pass has no
    // input and only finishes the stream.
    for (quint32 y = 0; y <= height; ++y) {
        const bool last = y == height;
        stream.next_in = last ? nullptr : row.data();
        stream.avail_in = last ? 0 : uInt(row.size());
        // A full output buffer can mean that deflate holds more, so it is called again until it
        // leaves room.
        do {
            stream.next_out = buffer.data();
            stream.avail_out = uInt(buffer.size());
            deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            compressed.append(reinterpret_cast<const char*>(buffer.data()),
                              int(buffer.size() - stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    appendChunk(png, "IDAT", compressed);
    appendChunk(png, "IEND", QByteArray());
    return png;
}

QByteArray topDownBmpBomb(qint32 width, qint32 height, bool rle8)
{
    auto le32 = [](QByteArray& out, quint32 v) {
        for (int shift = 0; shift < 32; shift += 8)
            out.append(char((v >> shift) & 0xff));
    };
    auto le16 = [](QByteArray& out, quint16 v) {
        out.append(char(v & 0xff));
        out.append(char(v >> 8));
    };
    const quint32 paletteBytes = rle8 ? 2 * 4 : 0;
    const quint32 dataOffset = 14 + 40 + paletteBytes;
    // The 24-bit header ends at 54, so 64 zero bytes bring the file to 118. With the two-entry
    // palette the offset is 62, and the two end-mark bytes make 64.
    QByteArray data = rle8 ? QByteArray("\x00\x01", 2) : QByteArray(118 - int(dataOffset), '\0');
    QByteArray bmp("BM");
    le32(bmp, dataOffset + quint32(data.size()));
    le32(bmp, 0);
    le32(bmp, dataOffset);
    le32(bmp, 40);
    le32(bmp, quint32(width));
    le32(bmp, quint32(-height));
    le16(bmp, 1);
    le16(bmp, rle8 ? 8 : 24);
    le32(bmp, rle8 ? 1 : 0); // BI_RLE8 or BI_RGB
    le32(bmp, quint32(data.size()));
    le32(bmp, 2835);
    le32(bmp, 2835);
    le32(bmp, rle8 ? 2 : 0);
    le32(bmp, 0);
    if (rle8) {
        le32(bmp, 0x00ffffff);
        le32(bmp, 0x00000000);
    }
    return bmp + data;
}

QByteArray heavySvg(int paths, int points)
{
    QByteArray svg("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1000\" height=\"1000\">\n");
    quint32 seed = 12345;
    auto next = [&seed] {
        // Wraps modulo 2^32. From 12345 the seed becomes 3554416254, whose upper 16 bits, 54236,
        // give the coordinate 236, so points stay within 0 to 999.
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % 1000);
    };
    for (int p = 0; p < paths; ++p) {
        svg += "<path fill-rule=\"evenodd\" fill=\"#000\" fill-opacity=\"0.01\" d=\"M";
        for (int i = 0; i < points; ++i) {
            svg += QByteArray::number(next()) + ' ' + QByteArray::number(next());
            svg += i + 1 < points ? " L" : " Z";
        }
        svg += "\"/>\n";
    }
    svg += "</svg>\n";
    return svg;
}

} // namespace bench
