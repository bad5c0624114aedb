#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class QFileDevice;

namespace bw::cli {

// Where a command's output goes: standard output, or a file that replaces the old one whole when
// commit() succeeds (the old file stays as it was after any failure). Output is gathered in a
// buffer and written in large pieces; a refused write throws AppError naming the destination.
class Output {
public:
    Output(); // standard output
    explicit Output(const QString& file);
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    QByteArray& buffer() { return m_buffer; }
    // Writes the buffer out once it has grown large.
    void maybeFlush()
    {
        if (m_buffer.size() >= FlushSize)
            flush();
    }
    void flush();
    // Flushes, and for a file makes it take the old one's place.
    void commit();

private:
    static constexpr qsizetype FlushSize = 256 * 1024;
    QString m_name;
    std::unique_ptr<QFileDevice> m_file;
    QByteArray m_buffer;
};

} // namespace bw::cli
