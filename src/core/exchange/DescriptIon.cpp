#include "DescriptIon.h"

#include "text/Cp1252.h"

#include <QStringDecoder>

namespace bw {

namespace {

constexpr char ExtensionByte = '\x04';
constexpr QChar NoBreakSpace = QChar(0x00A0);

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// A line as read: its text before the 0x04, whether it carried the commanders' line-break
// marker, and what follows the 0x04 (or the marker) when that is another program's data.
struct RawLine {
    QString body;
    bool marker = false;
    std::optional<QByteArray> foreign;
};

// The marker is 0x04 0xC2; a writer that encoded the 0xC2 as the character U+00C2 in UTF-8
// leaves 0x04 0xC3 0x82.
void splitTail(QByteArrayView tail, RawLine& line)
{
    // tail starts after the 0x04.
    if (tail.startsWith("\xC2")) {
        line.marker = true;
        tail = tail.sliced(1);
    } else if (tail.startsWith("\xC3\x82")) {
        line.marker = true;
        tail = tail.sliced(2);
    }
    if (!line.marker || !tail.isEmpty())
        line.foreign = tail.toByteArray();
}

constexpr QByteArrayView Utf8Bom("\xEF\xBB\xBF");
constexpr QChar Bom = QChar(0xFEFF);

// Lines end at LF, CR LF or a lone CR: the old Mac form, which some tools still write. A
// byte-order mark at the start of a line (two files joined into one) is dropped, not read as the
// start of a name.
std::vector<QByteArrayView> byteLines(QByteArrayView bytes)
{
    std::vector<QByteArrayView> lines;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = start;
        while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r')
            ++end;
        QByteArrayView line = bytes.sliced(start, end - start);
        while (line.startsWith(Utf8Bom))
            line = line.sliced(Utf8Bom.size());
        lines.push_back(line);
        start = end + (end + 1 < bytes.size() && bytes[end] == '\r' && bytes[end + 1] == '\n' ? 2 : 1);
    }
    return lines;
}

// A byte that no text line holds: the C0 controls other than tab, line ends, 0x04 (which starts
// another program's data) and 0x1A (the end-of-file mark of DOS editors).
bool isBinaryByte(char c)
{
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != 0x04 && b != 0x1A;
}

std::vector<RawLine> rawLinesOfBytes(QByteArrayView bytes)
{
    const std::vector<QByteArrayView> lines = byteLines(bytes);
    // The file is UTF-8 when every line's text is; the bytes after a 0x04 are not text.
    bool utf8 = true;
    std::vector<QByteArrayView> bodies;
    bodies.reserve(lines.size());
    for (QByteArrayView line : lines) {
        const qsizetype cut = line.indexOf(ExtensionByte);
        bodies.push_back(cut < 0 ? line : line.first(cut));
        if (utf8 && !bodies.back().isValidUtf8())
            utf8 = false;
    }
    std::vector<RawLine> raw(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        raw[i].body = utf8 ? QString::fromUtf8(bodies[i]) : fromCp1252(bodies[i]);
        if (bodies[i].size() < lines[i].size())
            splitTail(lines[i].sliced(bodies[i].size() + 1), raw[i]);
    }
    return raw;
}

std::vector<RawLine> rawLinesOfUtf16(QByteArrayView bytes, QStringConverter::Encoding encoding)
{
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    std::vector<RawLine> raw;
    for (QStringView line : QStringView(text).split(u'\n')) {
        while (line.startsWith(Bom))
            line = line.sliced(1);
        RawLine r;
        const qsizetype cut = line.indexOf(QChar(ExtensionByte));
        r.body = (cut < 0 ? line : line.first(cut)).toString();
        if (cut >= 0) {
            QStringView tail = line.sliced(cut + 1);
            if (tail.startsWith(QChar(0x00C2))) {
                r.marker = true;
                tail = tail.sliced(1);
            }
            if (!r.marker || !tail.isEmpty())
                r.foreign = tail.toUtf8();
        }
        raw.push_back(std::move(r));
    }
    return raw;
}

QString unescape(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\\' && i + 1 < text.size()) {
            const QChar next = text[i + 1];
            if (next == u'n' || next == u'r' || next == u'\\') {
                out += next == u'n' ? QChar(u'\n') : next == u'r' ? QChar(u'\r') : QChar(u'\\');
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

// A quoted name ends at the first quote that a blank or the end of the line follows, so that a
// name may hold quotes of its own. Without such a quote the name is read as unquoted.
bool splitQuoted(QStringView line, QString& name, QStringView& rest)
{
    for (qsizetype i = 1; i < line.size(); ++i) {
        if (line[i] == u'"' && (i + 1 == line.size() || isBlank(line[i + 1]))) {
            name = line.sliced(1, i - 1).toString();
            rest = line.sliced(i + 1);
            return true;
        }
    }
    return false;
}

bool needsMarker(const QString& text)
{
    for (QChar c : text) {
        if (c == u'\n' || c == u'\r' || c == NoBreakSpace)
            return true;
    }
    return false;
}

bool needsQuotes(const QString& name)
{
    return name.startsWith(u'"') || name.contains(u' ') || name.contains(u'\t');
}

} // namespace

std::vector<DescriptIonEntry> readDescriptIon(QByteArrayView bytes)
{
    std::vector<RawLine> lines;
    if (bytes.startsWith("\xFF\xFE"))
        lines = rawLinesOfUtf16(bytes.sliced(2), QStringConverter::Utf16LE);
    else if (bytes.startsWith("\xFE\xFF"))
        lines = rawLinesOfUtf16(bytes.sliced(2), QStringConverter::Utf16BE);
    else
        lines = rawLinesOfBytes(bytes.startsWith("\xEF\xBB\xBF") ? bytes.sliced(3) : bytes);

    std::vector<DescriptIonEntry> entries;
    for (RawLine& line : lines) {
        QStringView body(line.body);
        if (body.trimmed().isEmpty())
            continue;
        auto textOf = [&](QStringView raw) {
            if (line.marker)
                return unescape(raw);
            QString text = raw.toString();
            text.replace(NoBreakSpace, QLatin1Char('\n'));
            return text;
        };
        if (isBlank(body[0])) {
            if (entries.empty())
                continue;
            DescriptIonEntry& previous = entries.back();
            previous.text += QLatin1Char('\n') + textOf(body.trimmed());
            if (line.foreign)
                previous.foreign = line.foreign;
            continue;
        }
        DescriptIonEntry entry;
        QStringView rest;
        if (!(body[0] == u'"' && splitQuoted(body, entry.name, rest))) {
            qsizetype end = 0;
            while (end < body.size() && !isBlank(body[end]))
                ++end;
            entry.name = body.first(end).toString();
            rest = body.sliced(end);
        }
        while (!rest.isEmpty() && isBlank(rest[0]))
            rest = rest.sliced(1);
        entry.text = textOf(rest);
        entry.foreign = std::move(line.foreign);
        // A byte-order mark is no part of a name, wherever a joined file put it.
        entry.name.remove(Bom);
        if (!entry.name.isEmpty())
            entries.push_back(std::move(entry));
    }
    return entries;
}

bool descriptIonHoldsText(QByteArrayView bytes)
{
    qsizetype text = 0;
    qsizetype binary = 0;
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        const QString decoded = decoder.decode(bytes.sliced(2));
        for (QChar c : decoded)
            ++(c.unicode() < 0x80 && isBinaryByte(char(c.unicode())) ? binary : text);
    } else {
        for (QByteArrayView line : byteLines(bytes)) {
            const qsizetype cut = line.indexOf(ExtensionByte);
            // What follows the 0x04 is another program's, and may be anything.
            for (char c : cut < 0 ? line : line.first(cut))
                ++(isBinaryByte(c) ? binary : text);
        }
    }
    // Random bytes are about one in ten such controls; a text file that another tool damaged in
    // a line or two holds a handful among thousands.
    return binary < 2 || binary * 100 <= text;
}

namespace {

// One entry's line without its line end: the text part, and the bytes from the 0x04 on (empty
// when the line has none).
struct LineParts {
    QString body;
    QByteArray tail;
};

LineParts linePartsOf(const DescriptIonEntry& e)
{
    LineParts parts;
    parts.body = needsQuotes(e.name) ? QLatin1Char('"') + e.name + QLatin1Char('"') : e.name;
    parts.body += QLatin1Char(' ');
    // Foreign data that begins as the marker does would be read as the marker: behind the
    // marker itself it reads back as it was.
    const bool foreignLikeMarker = e.foreign && (e.foreign->startsWith("\xC2") || e.foreign->startsWith("\xC3\x82"));
    if (needsMarker(e.text) || foreignLikeMarker) {
        for (QChar c : e.text) {
            if (c == u'\\')
                parts.body += QLatin1String("\\\\");
            else if (c == u'\n')
                parts.body += QLatin1String("\\n");
            else if (c == u'\r')
                parts.body += QLatin1String("\\r");
            else
                parts.body += c;
        }
        parts.tail = "\x04\xC2";
        if (e.foreign)
            parts.tail += *e.foreign;
    } else {
        parts.body += e.text;
        if (e.foreign)
            parts.tail = ExtensionByte + *e.foreign;
    }
    return parts;
}

} // namespace

QByteArray writeDescriptIon(const std::vector<DescriptIonEntry>& entries)
{
    return *writeDescriptIon(entries, DescriptIonForm{});
}

DescriptIonForm descriptIonFormOf(QByteArrayView bytes)
{
    using Encoding = DescriptIonForm::Encoding;
    DescriptIonForm form;
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        const bool little = bytes.startsWith("\xFF\xFE");
        form.encoding = little ? Encoding::Utf16LE : Encoding::Utf16BE;
        for (qsizetype i = 2; i + 1 < bytes.size(); i += 2) {
            const char16_t unit = little ? char16_t(uchar(bytes[i]) | uchar(bytes[i + 1]) << 8)
                                         : char16_t(uchar(bytes[i]) << 8 | uchar(bytes[i + 1]));
            if (unit == u'\n') {
                const qsizetype before = i - 2;
                const bool cr = before >= 2
                    && (little ? bytes[before] == '\r' && bytes[before + 1] == 0
                               : bytes[before] == 0 && bytes[before + 1] == '\r');
                form.lineEnd = cr ? "\r\n" : "\n";
                break;
            }
        }
        return form;
    }
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        form.encoding = Encoding::Utf8WithBom;
    } else {
        // Read as reading reads it: UTF-8 when every line's text is.
        bool utf8 = true;
        for (QByteArrayView line : byteLines(bytes)) {
            const qsizetype cut = line.indexOf(ExtensionByte);
            if (!(cut < 0 ? line : line.first(cut)).isValidUtf8()) {
                utf8 = false;
                break;
            }
        }
        form.encoding = utf8 ? Encoding::Utf8 : Encoding::Cp1252;
    }
    const qsizetype newline = bytes.indexOf('\n');
    if (newline >= 0)
        form.lineEnd = newline > 0 && bytes[newline - 1] == '\r' ? "\r\n" : "\n";
    return form;
}

std::optional<QByteArray> writeDescriptIon(const std::vector<DescriptIonEntry>& entries, const DescriptIonForm& form)
{
    using Encoding = DescriptIonForm::Encoding;
    QByteArray out;
    if (form.encoding == Encoding::Utf8WithBom)
        out = "\xEF\xBB\xBF";
    const bool utf16 = form.encoding == Encoding::Utf16LE || form.encoding == Encoding::Utf16BE;
    QStringEncoder encoder(form.encoding == Encoding::Utf16LE ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
        QStringConverter::Flag::Stateless);
    if (utf16)
        out = form.encoding == Encoding::Utf16LE ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
    for (const DescriptIonEntry& e : entries) {
        const LineParts parts = linePartsOf(e);
        if (utf16) {
            // The reader took the bytes after the 0x04 of a UTF-16 file as UTF-8.
            QString line = parts.body;
            if (!parts.tail.isEmpty()) {
                line += QChar(ExtensionByte);
                QByteArrayView rest = QByteArrayView(parts.tail).sliced(1);
                if (rest.startsWith("\xC2") && parts.tail.startsWith("\x04\xC2")) {
                    line += QChar(0x00C2);
                    rest = rest.sliced(1);
                }
                line += QString::fromUtf8(rest);
            }
            line += QString::fromLatin1(form.lineEnd);
            out += QByteArray(encoder.encode(line));
            continue;
        }
        if (form.encoding == Encoding::Cp1252) {
            const std::optional<QByteArray> body = toCp1252(parts.body);
            if (!body)
                return std::nullopt;
            out += *body;
        } else {
            out += parts.body.toUtf8();
        }
        out += parts.tail;
        out += form.lineEnd;
    }
    return out;
}

bool descriptIonCanHold(const QString& name, const QString& text)
{
    if (name.isEmpty() || text.isEmpty() || text.contains(QChar(ExtensionByte)))
        return false;
    if (name.contains(u'\n') || name.contains(u'\r') || name.contains(QChar(ExtensionByte)) || name.contains(Bom))
        return false;
    // Blanks at the start of a text would be taken for the gap after the name.
    if (isBlank(text[0]))
        return false;
    for (qsizetype i = 0; i + 1 < name.size(); ++i) {
        if (name[i] == u'"' && isBlank(name[i + 1]))
            return false;
    }
    return true;
}

} // namespace bw
