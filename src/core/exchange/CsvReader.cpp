#include "CsvReader.h"

#include "AppError.h"
#include "platform/FileOps.h"
#include "text/Cp1252.h"

#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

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

// Bytes without a byte-order mark, each line UTF-8, else Windows-1252.
QString decodeLines(QByteArrayView bytes)
{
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

// Where a piece of a file may be cut so that every line before the cut is whole: after its last
// line end, unless that is a CR at the very end, which a LF read next may follow. 0: nowhere.
qsizetype cutAfterLastLineEnd(QByteArrayView bytes)
{
    for (qsizetype i = bytes.size() - 1; i >= 0; --i) {
        if (bytes[i] == '\n' || (bytes[i] == '\r' && i + 1 < bytes.size()))
            return i + 1;
    }
    return 0;
}

} // namespace

QString CsvReader::decode(QByteArrayView bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    return decodeLines(bytes);
}

CsvReader::CsvReader(QByteArrayView bytes)
    : m_text(decode(bytes))
{
}

CsvReader::CsvReader(QString text)
    : m_text(std::move(text))
{
}

CsvReader CsvReader::ofFile(int fd, const QString& name, qsizetype pieceBytes)
{
    CsvReader reader;
    reader.m_fd = fd;
    reader.m_name = name;
    reader.m_pieceBytes = std::max<qsizetype>(1, pieceBytes);
    reader.m_eof = false;
    return reader;
}

CsvReader::~CsvReader()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

CsvReader::CsvReader(CsvReader&& other) noexcept
    : m_text(std::move(other.m_text))
    , m_pos(other.m_pos)
    , m_base(other.m_base)
    , m_countedTo(other.m_countedTo)
    , m_line(other.m_line)
    , m_fd(std::exchange(other.m_fd, -1))
    , m_name(std::move(other.m_name))
    , m_pieceBytes(other.m_pieceBytes)
    , m_pending(std::move(other.m_pending))
    , m_eof(other.m_eof)
    , m_atStart(other.m_atStart)
    , m_taken(other.m_taken)
{
}

bool CsvReader::Record::complete() const
{
    return fieldCount == 3 && !fields[0].isEmpty() && !fields[1].isEmpty() && !fields[2].isEmpty();
}

inline bool CsvReader::atEnd(qsizetype pos)
{
    if (pos < m_text.size())
        return false;
    if (!m_eof)
        m_short = true;
    return true;
}

void CsvReader::countLinesTo(qsizetype pos)
{
    const QChar* s = m_text.constData();
    const qsizetype n = m_text.size();
    for (qsizetype i = m_countedTo; i < pos; ++i) {
        if (s[i] == u'\n' || (s[i] == u'\r' && (i + 1 >= n || s[i + 1] != u'\n')))
            ++m_line;
    }
    m_countedTo = std::max(m_countedTo, pos);
}

bool CsvReader::readMore(qsizetype keepFrom)
{
    countLinesTo(keepFrom);
    m_text.remove(0, keepFrom);
    m_base += keepFrom;
    m_pos -= keepFrom;
    m_countedTo -= keepFrom;
    if (m_eof)
        return false;
    // At least as much again as is held: a record that spans many pieces costs a few readings of
    // itself, not one per piece.
    const qsizetype want = std::max(m_pieceBytes, m_text.size() + m_pending.size());
    const qsizetype got = appendPieceOrThrow(m_fd, m_pending, want, m_name);
    m_taken += got;
    m_eof = got == 0;
    if (m_atStart && (m_pending.size() >= 3 || m_eof)) {
        if (m_pending.startsWith("\xEF\xBB\xBF"))
            m_pending.remove(0, 3);
        m_atStart = false;
    }
    if (m_atStart)
        return true;
    const qsizetype cut = m_eof ? m_pending.size() : cutAfterLastLineEnd(m_pending);
    if (cut > 0) {
        m_text += decodeLines(QByteArrayView(m_pending).first(cut));
        m_pending.remove(0, cut);
    }
    if (m_eof)
        m_pending = QByteArray();
    return true;
}

void CsvReader::rewind()
{
    m_pos = 0;
    m_countedTo = 0;
    m_line = 1;
    if (m_fd < 0)
        return;
    if (::lseek(m_fd, 0, SEEK_SET) < 0)
        throw systemError(errno, QStringLiteral("Cannot read"), m_name);
    m_text.clear();
    m_pending.clear();
    m_base = 0;
    m_eof = false;
    m_atStart = true;
    m_taken = 0;
}

qint64 CsvReader::totalBytes() const
{
    if (m_fd < 0)
        return m_text.size();
    struct stat st;
    return ::fstat(m_fd, &st) == 0 ? qint64(st.st_size) : m_taken;
}

void CsvReader::readField(QString& out)
{
    while (!atEnd(m_pos) && isBlank(m_text[m_pos]))
        ++m_pos;
    if (!atEnd(m_pos) && m_text[m_pos] == u'"') {
        qsizetype from = ++m_pos;
        for (;;) {
            const QChar* s = m_text.constData();
            const qsizetype q = m_text.indexOf(QLatin1Char('"'), m_pos);
            if (q < 0) {
                // Cut short by the end of the file.
                atEnd(m_text.size());
                out.clear();
                m_pos = m_text.size();
                return;
            }
            if (!atEnd(q + 1) && s[q + 1] == u'"') {
                out.append(QStringView(s + from, s + q + 1));
                from = m_pos = q + 2;
                continue;
            }
            qsizetype after = q + 1;
            while (!atEnd(after) && isBlank(s[after]))
                ++after;
            if (atEnd(after) || s[after] == u',' || isLineEnd(s[after])) {
                out.append(QStringView(s + from, s + q));
                m_pos = after;
                return;
            }
            m_pos = q + 1; // a bare quote inside the field
        }
    }
    const QChar* s = m_text.constData();
    const qsizetype from = m_pos;
    while (!atEnd(m_pos) && s[m_pos] != u',' && !isLineEnd(s[m_pos]))
        ++m_pos;
    qsizetype end = m_pos;
    while (end > from && isBlank(s[end - 1]))
        --end;
    out.append(QStringView(s + from, s + end));
}

bool CsvReader::next(Record& record)
{
    for (;;) {
        while (m_pos < m_text.size() && isLineEnd(m_text[m_pos]))
            ++m_pos;
        if (m_pos >= m_text.size()) {
            if (m_eof)
                return false;
            readMore(m_pos);
            continue;
        }
        const qsizetype start = m_pos;
        m_short = false;
        record.fieldCount = 0;
        for (QString& f : record.fields)
            f.clear();
        QString extra;
        for (;;) {
            QString& field = record.fieldCount < 3 ? record.fields[record.fieldCount] : extra;
            readField(field);
            extra.clear();
            ++record.fieldCount;
            if (!atEnd(m_pos) && m_text[m_pos] == u',') {
                ++m_pos;
                continue;
            }
            // A line end, or the end of the file.
            if (!atEnd(m_pos) && m_text[m_pos] == u'\r')
                ++m_pos;
            if (!atEnd(m_pos) && m_text[m_pos] == u'\n')
                ++m_pos;
            break;
        }
        if (m_short) {
            // The record runs on past what is read: read it again with more of the file.
            m_pos = start;
            readMore(start);
            continue;
        }
        countLinesTo(start);
        record.line = m_line;
        record.offset = m_base + start;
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
