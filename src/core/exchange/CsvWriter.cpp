#include "CsvWriter.h"

#include "AppError.h"
#include "platform/FileOps.h"

#include <QFileDevice>
#include <QStringEncoder>

#include <cerrno>

namespace bw {

namespace {

// Large enough that a big export makes few write calls, small enough to stay in the cache.
constexpr qsizetype FlushSize = 256 * 1024;

// errno as the failed call left it, when Qt kept it; EIO when it did not say.
AppError fileError(const QFileDevice& file, const QString& operation, const QString& name, int savedErrno)
{
    if (savedErrno != 0)
        return systemError(savedErrno, operation, name);
    return AppError(EIO, QStringLiteral("%1 %2: %3").arg(operation, name, file.errorString()));
}

// Encodes straight into the buffer, without a temporary array per field.
void appendUtf8(QByteArray& out, QStringView text)
{
    QStringEncoder encoder(QStringConverter::Utf8);
    const qsizetype start = out.size();
    out.resize(start + encoder.requiredSpace(text.size()));
    char* end = encoder.appendToBuffer(out.data() + start, text);
    out.truncate(end - out.constData());
}

} // namespace

CsvWriter::CsvWriter(QIODevice& out, QString name)
    : m_out(out)
    , m_name(std::move(name))
{
    m_buffer.reserve(FlushSize + 4096);
}

void CsvWriter::appendRecord(QByteArray& out, const CsvRecord& record)
{
    for (size_t i = 0; i < record.size(); ++i) {
        if (i > 0)
            out.append(',');
        out.append('"');
        const QString& text = record[i];
        if (text.contains(QLatin1Char('"')))
            appendUtf8(out, QString(text).replace(QLatin1Char('"'), QLatin1String("\"\"")));
        else
            appendUtf8(out, text);
        out.append('"');
    }
    out.append("\r\n");
}

void CsvWriter::appendUtf8Record(QByteArray& out, const std::array<QByteArrayView, 3>& utf8Fields)
{
    for (size_t i = 0; i < utf8Fields.size(); ++i) {
        if (i > 0)
            out.append(',');
        out.append('"');
        QByteArrayView rest = utf8Fields[i];
        for (qsizetype quote; (quote = rest.indexOf('"')) >= 0; rest = rest.sliced(quote + 1))
            out.append(rest.first(quote + 1)).append('"');
        out.append(rest);
        out.append('"');
    }
    out.append("\r\n");
}

void CsvWriter::write(const CsvRecord& record)
{
    appendRecord(m_buffer, record);
    if (m_buffer.size() >= FlushSize)
        flush();
}

void CsvWriter::flush()
{
    if (m_buffer.isEmpty())
        return;
    errno = 0;
    const qint64 written = m_out.write(m_buffer);
    const int savedErrno = errno;
    if (written != m_buffer.size()) {
        if (auto* file = qobject_cast<QFileDevice*>(&m_out))
            throw fileError(*file, QStringLiteral("Cannot write"), m_name, savedErrno);
        throw AppError(EIO, QStringLiteral("Cannot write %1: %2").arg(m_name, m_out.errorString()));
    }
    m_buffer.clear();
}

void writeCsvFile(const QString& path, const std::vector<CsvRecord>& records)
{
    const std::unique_ptr<QFileDevice> file = exportFile(path);
    errno = 0;
    if (!file->open(QIODevice::WriteOnly))
        throw fileError(*file, QStringLiteral("Cannot create"), path, errno);
    CsvWriter writer(*file, path);
    for (const CsvRecord& record : records)
        writer.write(record);
    writer.flush();
    errno = 0;
    // The commit flushes Qt's own buffer, syncs and renames over the old file; any failure before
    // it leaves the old file untouched, and the destructor removes the temporary one.
    if (!commitExportFile(*file))
        throw fileError(*file, QStringLiteral("Cannot write"), path, errno);
}

} // namespace bw
