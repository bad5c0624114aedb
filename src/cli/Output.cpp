#include "Output.h"

#include "AppError.h"

#include <QSaveFile>

#include <cerrno>
#include <unistd.h>

namespace bw::cli {

namespace {

AppError writeError(int savedErrno, const QString& name, const QString& detail)
{
    if (savedErrno != 0)
        return systemError(savedErrno, QStringLiteral("Cannot write"), name);
    return AppError(EIO, QStringLiteral("Cannot write %1: %2").arg(name, detail));
}

} // namespace

Output::Output()
    : m_name(QStringLiteral("standard output"))
{
    m_buffer.reserve(FlushSize + 64 * 1024);
}

Output::Output(const QString& file)
    : m_name(file)
    , m_file(std::make_unique<QSaveFile>(file))
{
    m_buffer.reserve(FlushSize + 64 * 1024);
    errno = 0;
    if (!m_file->open(QIODevice::WriteOnly)) {
        const int savedErrno = errno;
        if (savedErrno != 0)
            throw systemError(savedErrno, QStringLiteral("Cannot create"), file);
        throw AppError(EIO, QStringLiteral("Cannot create %1: %2").arg(file, m_file->errorString()));
    }
}

Output::~Output()
{
    // Standard output gets what was gathered even when a command ends early; an uncommitted file
    // is dropped by QSaveFile, and the old one stays.
    if (!m_file) {
        try {
            flush();
        } catch (...) {
        }
    }
}

void Output::flush()
{
    if (m_buffer.isEmpty())
        return;
    if (m_file) {
        errno = 0;
        if (m_file->write(m_buffer) != m_buffer.size())
            throw writeError(errno, m_name, m_file->errorString());
    } else {
        const char* p = m_buffer.constData();
        qsizetype left = m_buffer.size();
        while (left > 0) {
            const ssize_t n = ::write(STDOUT_FILENO, p, size_t(left));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                const int savedErrno = errno;
                m_buffer.clear();
                throw writeError(savedErrno, m_name, QString());
            }
            p += n;
            left -= n;
        }
    }
    m_buffer.clear();
}

void Output::commit()
{
    flush();
    if (!m_file)
        return;
    errno = 0;
    if (!m_file->commit())
        throw writeError(errno, m_name, m_file->errorString());
}

void appendEscaped(QByteArray& out, QByteArrayView bytes)
{
    const char* s = bytes.data();
    const qsizetype n = bytes.size();
    qsizetype run = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char c = s[i];
        const char* escape = c == '\n' ? "\\n" : c == '\t' ? "\\t" : c == '\r' ? "\\r" : c == '\\' ? "\\\\" : nullptr;
        if (!escape)
            continue;
        out.append(s + run, i - run).append(escape, 2);
        run = i + 1;
    }
    out.append(s + run, n - run);
}

void appendJsonString(QByteArray& out, QByteArrayView bytes)
{
    static const char hex[] = "0123456789abcdef";
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype run = 0;
    auto flushRun = [&](qsizetype i) { out.append(reinterpret_cast<const char*>(s) + run, i - run); };
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
            ++i;
            continue;
        }
        if (c >= 0x80) {
            // A valid sequence is copied as it is; each byte of an invalid one becomes \udcXX.
            const int len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
            bool valid = len > 0 && c <= 0xF4 && i + len <= n;
            for (int k = 1; valid && k < len; ++k)
                valid = (s[i + k] & 0xC0) == 0x80;
            if (valid && len == 3) {
                const unsigned cp = ((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6);
                valid = cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF);
            } else if (valid && len == 4) {
                const unsigned cp = ((c & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12);
                valid = cp >= 0x10000 && cp <= 0x10FFFF;
            }
            if (valid) {
                i += len;
                continue;
            }
            flushRun(i);
            out.append("\\udc").append(hex[c >> 4]).append(hex[c & 0xF]);
            run = ++i;
            continue;
        }
        flushRun(i);
        switch (c) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        default:
            out.append("\\u00").append(hex[c >> 4]).append(hex[c & 0xF]);
        }
        run = ++i;
    }
    flushRun(n);
}

void RecordWriter::begin()
{
    m_first = true;
    if (m_format == Format::Json)
        m_out.buffer().append('{');
}

void RecordWriter::separate(const char* name)
{
    QByteArray& out = m_out.buffer();
    if (m_format == Format::Json) {
        if (!m_first)
            out.append(',');
        out.append('"').append(name).append("\":");
    } else if (!m_first) {
        out.append('\t');
    }
    m_first = false;
}

void RecordWriter::field(const char* name, QByteArrayView bytes)
{
    separate(name);
    QByteArray& out = m_out.buffer();
    switch (m_format) {
    case Format::Plain:
        appendEscaped(out, bytes);
        break;
    case Format::Nul:
        out.append(bytes);
        break;
    case Format::Json:
        out.append('"');
        appendJsonString(out, bytes);
        out.append('"');
        break;
    }
}

void RecordWriter::nullField(const char* name)
{
    separate(name);
    if (m_format == Format::Json)
        m_out.buffer().append("null");
}

void RecordWriter::number(const char* name, qint64 value)
{
    separate(name);
    m_out.buffer().append(QByteArray::number(value));
}

void RecordWriter::list(const char* name, const std::vector<QByteArray>& items)
{
    if (m_format != Format::Json) {
        for (const QByteArray& item : items)
            field(name, item);
        return;
    }
    separate(name);
    QByteArray& out = m_out.buffer();
    out.append('[');
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            out.append(',');
        out.append('"');
        appendJsonString(out, items[i]);
        out.append('"');
    }
    out.append(']');
}

void RecordWriter::end()
{
    QByteArray& out = m_out.buffer();
    if (m_format == Format::Json)
        out.append("}\n");
    else
        out.append(m_format == Format::Nul ? '\0' : '\n');
    m_out.maybeFlush();
}

} // namespace bw::cli
