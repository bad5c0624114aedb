// The CSV reader takes files from anywhere. Any bytes: it must end, always move forward, and
// never read past its text. And as a round trip: fields that the writer writes come back whole.
// The input is read as a file as it is; then its bytes, split at every 0x01 into fields, three to
// a record, are written and read back.
#include "exchange/CsvReader.h"
#include "exchange/CsvWriter.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void readAnything(QByteArrayView bytes)
{
    bw::CsvReader reader(bytes);
    bw::CsvReader::Record record;
    qsizetype last = -1;
    qsizetype records = 0;
    while (reader.next(record)) {
        // Every record starts past the one before it, inside the text.
        if (record.offset <= last || record.offset > reader.text().size() || ++records > reader.text().size() + 1)
            std::abort();
        last = record.offset;
        if (record.fieldCount < 0 || reader.lineAt(record.offset) < 1)
            std::abort();
        if (record.complete() && (record.fieldCount != 3 || record.fields[0].isEmpty()))
            std::abort();
    }
}

void roundTrip(QByteArrayView bytes)
{
    std::vector<bw::CsvRecord> written;
    bw::CsvRecord record;
    int field = 0;
    for (const QByteArray& part : QByteArray(bytes.data(), bytes.size()).split('\x01')) {
        record[size_t(field)] = QString::fromUtf8(part);
        if (++field == 3) {
            written.push_back(record);
            field = 0;
        }
    }
    QByteArray file;
    for (const bw::CsvRecord& r : written)
        bw::CsvWriter::appendRecord(file, r);

    bw::CsvReader reader{QByteArrayView(file)};
    bw::CsvReader::Record read;
    for (const bw::CsvRecord& r : written) {
        if (!reader.next(read) || read.fieldCount != 3 || read.fields != r)
            std::abort();
    }
    if (reader.next(read))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    readAnything(bytes);
    roundTrip(bytes);
    return 0;
}
