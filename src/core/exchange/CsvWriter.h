#pragma once

#include "CsvRecord.h"

#include <QByteArray>
#include <QString>

#include <vector>

class QIODevice;

namespace bw {

// Writes CSV records of descriptions to a device: UTF-8 without a byte-order mark, every field in
// double quotes with a quote inside it doubled (RFC 4180), fields joined by one comma, CR LF after
// every line, the last one too. Output is buffered; flush() hands it to the device and throws
// AppError when the device refuses it. The device stays owned by the caller.
class CsvWriter {
public:
    // `name` is the file named in error texts.
    CsvWriter(QIODevice& out, QString name);

    void write(const CsvRecord& record);
    void flush();

    // Appends one record as a line; the rules above, with no device.
    static void appendRecord(QByteArray& out, const CsvRecord& record);
    // The same for fields that are already UTF-8, as a reader of the store holds them.
    static void appendUtf8Record(QByteArray& out, const std::array<QByteArrayView, 3>& utf8Fields);

private:
    QIODevice& m_out;
    QString m_name;
    QByteArray m_buffer;
};

// Writes the records to the file at path, replacing it whole: the old file stays as it was until
// the new one is complete, so a failure never leaves a truncated file. Throws AppError naming the
// file.
void writeCsvFile(const QString& path, const std::vector<CsvRecord>& records);

} // namespace bw
