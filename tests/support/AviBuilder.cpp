#include "AviBuilder.h"

#include <QFile>
#include <QtEndian>

namespace bw::test {

namespace {

void put32(QByteArray& out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void put16(QByteArray& out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

QByteArray chunk(const char* id, const QByteArray& data)
{
    QByteArray out(id, 4);
    put32(out, quint32(data.size()));
    out += data;
    if (data.size() & 1)
        out += '\0';
    return out;
}

QByteArray list(const char* type, const QByteArray& content)
{
    return chunk("LIST", QByteArray(type, 4) + content);
}

} // namespace

QByteArray buildAvi(const AviSpec& spec)
{
    const quint32 frameCount = quint32(spec.frames.size());
    QByteArray avih;
    for (quint32 v : {spec.microSecPerFrame, 0u, 0u, 0x10u, frameCount, 0u, 1u, 0u, quint32(spec.width),
             quint32(spec.height), 0u, 0u, 0u, 0u})
        put32(avih, v);

    QByteArray strh("vids"
                    "RLE ",
        8);
    for (quint32 v : {0u, 0u, 0u, spec.scale, spec.rate, 0u, frameCount, 0u, 0xFFFFFFFFu, 0u})
        put32(strh, v);
    for (int v : {0, 0, spec.width, spec.height})
        put16(strh, quint16(v));

    QByteArray strf;
    put32(strf, 40);
    put32(strf, quint32(spec.width));
    put32(strf, quint32(spec.topDown ? -spec.height : spec.height));
    put16(strf, 1);
    put16(strf, 8);
    for (quint32 v : {spec.compression, 0u, 0u, 0u, quint32(spec.palette.size()), 0u})
        put32(strf, v);
    for (quint32 rgb : spec.palette)
        put32(strf, rgb & 0xFFFFFF); // blue, green, red, 0 in little-endian order

    QByteArray movi;
    QByteArray index;
    for (const QByteArray& frame : spec.frames) {
        index += "00dc";
        put32(index, 0x10);
        put32(index, quint32(4 + movi.size()));
        put32(index, quint32(frame.size()));
        movi += chunk("00dc", frame);
    }
    const QByteArray body = QByteArray("AVI ")
        + list("hdrl", chunk("avih", avih) + list("strl", chunk("strh", strh) + chunk("strf", strf)))
        + list("movi", movi) + chunk("idx1", index);
    QByteArray out("RIFF");
    put32(out, quint32(body.size()));
    return out + body;
}

QString searchClipPath()
{
    return QStringLiteral(BLURBWISE_SOURCE_DIR "/resources/search.avi");
}

QByteArray searchClipBytes()
{
    QFile file(searchClipPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void patch32(QByteArray& bytes, qsizetype at, quint32 value)
{
    qToLittleEndian(value, bytes.data() + at);
}

} // namespace bw::test
