#include "AviClip.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <cstring>

namespace bw {

namespace {

// Thrown inside the parser only; parseAviClip() turns it into its result.
struct BadClip {
    QString why;
};

[[noreturn]] void fail(const QString& why)
{
    throw BadClip{why};
}

constexpr quint32 fourcc(const char (&s)[5])
{
    return quint32(quint8(s[0])) | quint32(quint8(s[1])) << 8 | quint32(quint8(s[2])) << 16
        | quint32(quint8(s[3])) << 24;
}

QString fourccText(quint32 id)
{
    QString text;
    for (int i = 0; i < 4; ++i) {
        const char c = char(id >> (8 * i));
        // No '%', so that the text cannot become a place-holder of QString::arg().
        text += (c >= 0x20 && c < 0x7f && c != '%') ? QLatin1Char(c) : QLatin1Char('?');
    }
    return text;
}

constexpr quint32 BI_RGB = 0;
constexpr quint32 BI_RLE8 = 1;
constexpr qsizetype BitmapInfoHeaderSize = 40;

// Bounds-checked little-endian reads from the file's bytes. Every read of the parser goes through
// here, so an offset the file made up can never reach past its end.
class Bytes {
public:
    explicit Bytes(QByteArrayView data)
        : m_data(data)
    {
    }
    qsizetype size() const { return m_data.size(); }
    QByteArrayView view(qsizetype at, qsizetype length) const
    {
        check(at, length);
        return m_data.sliced(at, length);
    }
    quint8 u8(qsizetype at) const
    {
        check(at, 1);
        return quint8(m_data[at]);
    }
    quint16 u16(qsizetype at) const { return quint16(u8(at) | u8(at + 1) << 8); }
    quint32 u32(qsizetype at) const { return quint32(u16(at)) | quint32(u16(at + 2)) << 16; }
    qint32 s32(qsizetype at) const { return qint32(u32(at)); }

private:
    void check(qsizetype at, qsizetype length) const
    {
        if (at < 0 || length < 0 || length > m_data.size() || at > m_data.size() - length)
            fail(QStringLiteral("it is cut short at offset %1").arg(at));
    }
    QByteArrayView m_data;
};

struct Chunk {
    quint32 id = 0;
    qsizetype begin = 0; // of the data, past the eight-byte header
    qsizetype size = 0;
};

// The chunks of one list, in order. A chunk that claims more than its list holds is a fault;
// fewer than eight bytes left over at the end of a list are ignored, as every reader does.
class ChunkWalker {
public:
    ChunkWalker(const Bytes& bytes, qsizetype begin, qsizetype end, QString list)
        : m_bytes(bytes)
        , m_pos(begin)
        , m_end(end)
        , m_list(std::move(list))
    {
    }
    bool next(Chunk& chunk)
    {
        if (m_end - m_pos < 8)
            return false;
        chunk.id = m_bytes.u32(m_pos);
        chunk.size = m_bytes.u32(m_pos + 4);
        chunk.begin = m_pos + 8;
        if (chunk.size > m_end - chunk.begin)
            fail(QStringLiteral("its %1 chunk at offset %2 claims %3 bytes, but its %4 list has only %5 left")
                     .arg(fourccText(chunk.id))
                     .arg(m_pos)
                     .arg(chunk.size)
                     .arg(m_list)
                     .arg(m_end - chunk.begin));
        // Chunks start on even offsets; the pad byte after an odd-sized one may be missing at the end.
        m_pos = chunk.begin + chunk.size + (chunk.size & 1);
        return true;
    }

private:
    const Bytes& m_bytes;
    qsizetype m_pos;
    qsizetype m_end;
    QString m_list;
};

// The list type of a LIST chunk, or 0 for any other chunk.
quint32 listType(const Bytes& bytes, const Chunk& chunk)
{
    if (chunk.id != fourcc("LIST"))
        return 0;
    if (chunk.size < 4)
        fail(QStringLiteral("its LIST chunk at offset %1 is too short to name its type").arg(chunk.begin - 8));
    return bytes.u32(chunk.begin);
}

class Parser {
public:
    explicit Parser(QByteArrayView data)
        : m_bytes(data)
    {
    }

    AviClip parse()
    {
        if (m_bytes.size() < 12 || m_bytes.u32(0) != fourcc("RIFF"))
            fail(QStringLiteral("it is not a RIFF file"));
        if (m_bytes.u32(8) != fourcc("AVI "))
            fail(QStringLiteral("it is a RIFF file of type %1, not an AVI clip").arg(fourccText(m_bytes.u32(8))));
        const qsizetype riffSize = m_bytes.u32(4);
        if (riffSize < 4 || riffSize > m_bytes.size() - 8)
            fail(QStringLiteral("it is cut short: its RIFF header claims %1 bytes, but only %2 follow")
                     .arg(riffSize)
                     .arg(m_bytes.size() - 8));

        std::optional<Chunk> movi;
        ChunkWalker top(m_bytes, 12, 8 + riffSize, QStringLiteral("RIFF"));
        for (Chunk chunk; top.next(chunk);) {
            const quint32 type = listType(m_bytes, chunk);
            if (type == fourcc("hdrl") && !m_haveHeaders)
                readHeaders(chunk);
            else if (type == fourcc("movi") && !movi)
                movi = chunk;
        }
        if (!m_haveHeaders)
            fail(QStringLiteral("it has no hdrl list of headers"));
        if (!movi)
            fail(QStringLiteral("it has no movi list of frames"));

        m_current = QByteArray(qsizetype(m_clip.width) * m_clip.height, '\0');
        readFrames(*movi, 0);
        if (m_clip.frames.empty())
            fail(QStringLiteral("its movi list holds no frame"));
        return std::move(m_clip);
    }

private:
    void readHeaders(const Chunk& hdrl)
    {
        bool haveMain = false;
        bool haveStream = false;
        ChunkWalker walker(m_bytes, hdrl.begin + 4, hdrl.begin + hdrl.size, QStringLiteral("hdrl"));
        for (Chunk chunk; walker.next(chunk);) {
            if (chunk.id == fourcc("avih") && !haveMain) {
                if (chunk.size < 56)
                    fail(QStringLiteral("its avih header holds %1 bytes instead of 56").arg(chunk.size));
                m_clip.microSecPerFrame = m_bytes.u32(chunk.begin);
                haveMain = true;
            } else if (listType(m_bytes, chunk) == fourcc("strl") && !haveStream) {
                // The first stream is stream 00, the one whose frames we read.
                readStream(chunk);
                haveStream = true;
            }
        }
        if (!haveMain)
            fail(QStringLiteral("it has no avih header"));
        if (!haveStream)
            fail(QStringLiteral("it has no stream"));
        if (m_clip.microSecPerFrame == 0) {
            if (m_scale == 0 || m_rate == 0)
                fail(QStringLiteral("it gives no frame rate"));
            const double micro = std::round(1e6 * m_scale / m_rate);
            if (micro < 1 || micro > 0xFFFFFFFFu)
                fail(QStringLiteral("its frame rate %1/%2 cannot be played").arg(m_rate).arg(m_scale));
            m_clip.microSecPerFrame = quint32(micro);
        }
        m_haveHeaders = true;
    }

    void readStream(const Chunk& strl)
    {
        bool haveHeader = false;
        bool haveFormat = false;
        ChunkWalker walker(m_bytes, strl.begin + 4, strl.begin + strl.size, QStringLiteral("strl"));
        for (Chunk chunk; walker.next(chunk);) {
            if (chunk.id == fourcc("strh") && !haveHeader) {
                // Old writers leave off the frame rectangle at the end: 48 bytes are enough.
                if (chunk.size < 48)
                    fail(QStringLiteral("its strh stream header holds %1 bytes instead of 56").arg(chunk.size));
                const quint32 type = m_bytes.u32(chunk.begin);
                if (type != fourcc("vids"))
                    fail(QStringLiteral("its stream is of type %1, not video").arg(fourccText(type)));
                m_scale = m_bytes.u32(chunk.begin + 20);
                m_rate = m_bytes.u32(chunk.begin + 24);
                haveHeader = true;
            } else if (chunk.id == fourcc("strf") && !haveFormat) {
                readFormat(chunk);
                haveFormat = true;
            }
        }
        if (!haveHeader)
            fail(QStringLiteral("its stream has no strh header"));
        if (!haveFormat)
            fail(QStringLiteral("its stream has no strf format"));
    }

    void readFormat(const Chunk& strf)
    {
        if (strf.size < BitmapInfoHeaderSize)
            fail(QStringLiteral("its strf format holds %1 bytes, too few for a bitmap header").arg(strf.size));
        const qsizetype at = strf.begin;
        const qsizetype headerSize = m_bytes.u32(at);
        const qint32 width = m_bytes.s32(at + 4);
        const qint32 height = m_bytes.s32(at + 8);
        const quint16 bitCount = m_bytes.u16(at + 14);
        m_compression = m_bytes.u32(at + 16);
        const quint32 colours = m_bytes.u32(at + 32);

        if (headerSize < BitmapInfoHeaderSize || headerSize > strf.size)
            fail(QStringLiteral("its bitmap header claims %1 bytes in a format of %2").arg(headerSize).arg(strf.size));
        if (bitCount != 8)
            fail(QStringLiteral("its frames have %1 bits per pixel; only 8 can be played").arg(bitCount));
        if (m_compression != BI_RGB && m_compression != BI_RLE8)
            fail(QStringLiteral("its frames are compressed as %1; only RLE8 and uncompressed frames can be played")
                     .arg(m_compression < 0x100 ? QString::number(m_compression) : fourccText(m_compression)));
        // A negative height means rows top to bottom, which only uncompressed frames may use.
        const qint64 rows = height < 0 ? -qint64(height) : height;
        if (width < 1 || width > AviLimits::MaxSide || rows < 1 || rows > AviLimits::MaxSide
            || (height < 0 && m_compression != BI_RGB))
            fail(QStringLiteral("its frame size %1 × %2 cannot be played").arg(width).arg(height));
        m_clip.width = width;
        m_clip.height = int(rows);
        m_topDown = height < 0;

        const qsizetype count = colours == 0 ? 256 : qsizetype(colours);
        if (count > 256)
            fail(QStringLiteral("its palette claims %1 colours; 8 bits hold 256").arg(colours));
        const qsizetype room = (strf.size - headerSize) / 4;
        if (count > room)
            fail(QStringLiteral("its palette is cut short: %1 colours declared, room for %2").arg(count).arg(room));
        m_clip.palette.reserve(count);
        for (qsizetype i = 0; i < count; ++i) {
            // RGBQUAD: blue, green, red, reserved.
            const qsizetype entry = at + headerSize + 4 * i;
            m_clip.palette.append(0xff000000u | quint32(m_bytes.u8(entry + 2)) << 16
                | quint32(m_bytes.u8(entry + 1)) << 8 | m_bytes.u8(entry));
        }
    }

    void readFrames(const Chunk& list, int depth)
    {
        // 'rec ' lists group chunks; a few levels are all that a real file uses.
        if (depth > 4)
            fail(QStringLiteral("its lists nest too deeply"));
        ChunkWalker walker(m_bytes, list.begin + 4, list.begin + list.size, fourccText(m_bytes.u32(list.begin)));
        for (Chunk chunk; walker.next(chunk);) {
            if (chunk.id == fourcc("00dc") || chunk.id == fourcc("00db"))
                readFrame(m_bytes.view(chunk.begin, chunk.size));
            else if (listType(m_bytes, chunk) == fourcc("rec "))
                readFrames(chunk, depth + 1);
            // Palette changes, other streams and JUNK are not shown.
        }
    }

    void readFrame(QByteArrayView data)
    {
        const qsizetype frameBytes = m_current.size();
        if (m_clip.frameCount() >= AviLimits::MaxFrames
            || qint64(m_clip.frames.size() + 1) * frameBytes > AviLimits::MaxDecodedBytes)
            fail(QStringLiteral("it holds more frames than can be played"));
        // A frame is drawn over the one before it: RLE8 may skip pixels, and an empty chunk
        // repeats the previous frame.
        if (!data.isEmpty()) {
            if (m_compression == BI_RLE8)
                decodeRle8(data);
            else
                decodeUncompressed(data);
        }
        m_clip.frames.push_back(m_current);
    }

    char* row(int fromBottom) { return m_current.data() + qsizetype(m_clip.height - 1 - fromBottom) * m_clip.width; }

    QString frameFault(const QString& what) const
    {
        return QStringLiteral("frame %1 %2").arg(m_clip.frameCount()).arg(what);
    }

    void decodeRle8(QByteArrayView data)
    {
        const int width = m_clip.width;
        const int height = m_clip.height;
        int x = 0;
        int line = 0; // from the bottom, as RLE8 counts
        qsizetype i = 0;
        const qsizetype end = data.size();
        while (i < end) {
            if (end - i < 2)
                fail(frameFault(QStringLiteral("ends inside a code")));
            const int count = quint8(data[i]);
            const int value = quint8(data[i + 1]);
            i += 2;
            if (count > 0) {
                if (line >= height || count > width - x)
                    fail(frameFault(
                        QStringLiteral("has a run of %1 pixels past the end of line %2").arg(count).arg(line)));
                std::memset(row(line) + x, value, size_t(count));
                x += count;
            } else if (value == 0) { // end of line
                if (line >= height)
                    fail(frameFault(QStringLiteral("has more lines than the picture")));
                ++line;
                x = 0;
            } else if (value == 1) { // end of the picture
                return;
            } else if (value == 2) { // skip right and up, keeping the pixels of the frame before
                if (end - i < 2)
                    fail(frameFault(QStringLiteral("ends inside a skip")));
                x += quint8(data[i]);
                line += quint8(data[i + 1]);
                i += 2;
                if (x > width || line > height)
                    fail(frameFault(QStringLiteral("skips past the edge of the picture")));
            } else { // that many pixels as they stand, padded to an even count
                const int literal = value;
                if (literal > end - i)
                    fail(frameFault(QStringLiteral("ends inside a run of %1 pixels").arg(literal)));
                if (line >= height || literal > width - x)
                    fail(frameFault(
                        QStringLiteral("has a run of %1 pixels past the end of line %2").arg(literal).arg(line)));
                std::memcpy(row(line) + x, data.data() + i, size_t(literal));
                x += literal;
                i += literal + (literal & 1);
            }
        }
    }

    void decodeUncompressed(QByteArrayView data)
    {
        const int width = m_clip.width;
        const int height = m_clip.height;
        const qsizetype stride = (qsizetype(width) + 3) & ~qsizetype(3); // rows are padded to 32 bits
        if (data.size() < stride * height)
            fail(frameFault(QStringLiteral("holds %1 bytes; an uncompressed frame needs %2")
                                .arg(data.size())
                                .arg(stride * height)));
        for (int line = 0; line < height; ++line) {
            char* target = m_topDown ? m_current.data() + qsizetype(line) * width : row(line);
            std::memcpy(target, data.data() + line * stride, size_t(width));
        }
    }

    Bytes m_bytes;
    AviClip m_clip;
    bool m_haveHeaders = false;
    quint32 m_scale = 0;
    quint32 m_rate = 0;
    quint32 m_compression = BI_RGB;
    bool m_topDown = false;
    QByteArray m_current; // the frame being drawn, rows top to bottom
};

} // namespace

std::optional<AviClip> parseAviClip(QByteArrayView bytes, QString* whyNot)
{
    try {
        return Parser(bytes).parse();
    } catch (const BadClip& bad) {
        if (whyNot)
            *whyNot = bad.why;
        return std::nullopt;
    }
}

std::optional<AviClip> readAviClipFile(const QString& path, QString* whyNot)
{
    auto refuse = [&](const QString& why) -> std::optional<AviClip> {
        if (whyNot)
            *whyNot = QStringLiteral("Cannot read the clip %1: %2").arg(path, why);
        return std::nullopt;
    };
    const QFileInfo info(path);
    if (!info.exists())
        return refuse(QStringLiteral("no such file"));
    // A device or a pipe could block the window thread or never end.
    if (!info.isFile())
        return refuse(QStringLiteral("it is not a regular file"));
    if (info.size() > AviLimits::MaxFileBytes)
        return refuse(QStringLiteral("it is larger than %1 bytes").arg(AviLimits::MaxFileBytes));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(file.errorString());
    const QByteArray bytes = file.read(AviLimits::MaxFileBytes + 1);
    if (bytes.size() > AviLimits::MaxFileBytes)
        return refuse(QStringLiteral("it is larger than %1 bytes").arg(AviLimits::MaxFileBytes));
    if (file.error() != QFileDevice::NoError)
        return refuse(file.errorString());
    QString why;
    std::optional<AviClip> clip = parseAviClip(bytes, &why);
    if (!clip)
        return refuse(why);
    return clip;
}

} // namespace bw
