#include "CsvReader.h"

#include "text/Cp1252.h"

#include <QStringDecoder>

namespace bw {

namespace {

inline bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

inline bool isLineEnd(QChar c)
{
    return c == u'\r' || c == u'\n';
}

} // namespace

QString CsvReader::decode(QByteArrayView bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    // Not UTF-8 throughout: each line is decided on its own, so that one line in Windows-1252 (an
    // old file's line pasted into a new one) does not turn every accented letter of the other
    // lines into two characters. Line ends are the same bytes in both, and no UTF-8 sequence
    // holds them, so a line can be cut out of the bytes before it is decoded.
    text.clear();
    text.reserve(bytes.size());
    const char* p = bytes.data();
    const qsizetype n = bytes.size();
    for (qsizetype from = 0; from < n;) {
        qsizetype end = from;
        while (end < n && p[end] != '\n' && p[end] != '\r')
            ++end;
        while (end < n && (p[end] == '\n' || p[end] == '\r'))
            ++end;
        const QByteArrayView line = bytes.sliced(from, end - from);
        QStringDecoder lineDecoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        const QString decoded = lineDecoder.decode(line);
        text += lineDecoder.hasError() ? fromCp1252(line) : decoded;
        from = end;
    }
    return text;
}

CsvReader::CsvReader(QByteArrayView bytes)
    : m_text(decode(bytes))
{
}

CsvReader::CsvReader(QString text)
    : m_text(std::move(text))
{
}

bool CsvReader::Record::complete() const
{
    return fieldCount == 3 && !fields[0].isEmpty() && !fields[1].isEmpty() && !fields[2].isEmpty();
}

void CsvReader::readField(QString& out)
{
    const QChar* s = m_text.constData();
    const qsizetype n = m_text.size();
    while (m_pos < n && isBlank(s[m_pos]))
        ++m_pos;
    if (m_pos < n && s[m_pos] == u'"') {
        qsizetype from = ++m_pos;
        for (;;) {
            const qsizetype q = m_text.indexOf(QLatin1Char('"'), m_pos);
            if (q < 0) {
                // Cut short by the end of the file.
                out.clear();
                m_pos = n;
                return;
            }
            if (q + 1 < n && s[q + 1] == u'"') {
                out.append(QStringView(s + from, s + q + 1));
                from = m_pos = q + 2;
                continue;
            }
            qsizetype after = q + 1;
            while (after < n && isBlank(s[after]))
                ++after;
            if (after == n || s[after] == u',' || isLineEnd(s[after])) {
                out.append(QStringView(s + from, s + q));
                m_pos = after;
                return;
            }
            m_pos = q + 1; // a bare quote inside the field
        }
    }
    const qsizetype from = m_pos;
    while (m_pos < n && s[m_pos] != u',' && !isLineEnd(s[m_pos]))
        ++m_pos;
    qsizetype end = m_pos;
    while (end > from && isBlank(s[end - 1]))
        --end;
    out.append(QStringView(s + from, s + end));
}

bool CsvReader::next(Record& record)
{
    const QChar* s = m_text.constData();
    const qsizetype n = m_text.size();
    while (m_pos < n && isLineEnd(s[m_pos]))
        ++m_pos;
    if (m_pos == n)
        return false;
    record.offset = m_pos;
    record.fieldCount = 0;
    for (QString& f : record.fields)
        f.clear();
    QString extra;
    for (;;) {
        QString& field = record.fieldCount < 3 ? record.fields[record.fieldCount] : extra;
        readField(field);
        extra.clear();
        ++record.fieldCount;
        if (m_pos < n && s[m_pos] == u',') {
            ++m_pos;
            continue;
        }
        // A line end, or the end of the file.
        if (m_pos < n && s[m_pos] == u'\r')
            ++m_pos;
        if (m_pos < n && s[m_pos] == u'\n')
            ++m_pos;
        return true;
    }
}

int CsvReader::lineAt(qsizetype offset) const
{
    int line = 1;
    const QChar* s = m_text.constData();
    for (qsizetype i = 0; i < offset && i < m_text.size(); ++i) {
        if (s[i] == u'\n' || (s[i] == u'\r' && (i + 1 >= m_text.size() || s[i + 1] != u'\n')))
            ++line;
    }
    return line;
}

} // namespace bw
