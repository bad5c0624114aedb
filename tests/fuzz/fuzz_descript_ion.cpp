// descript.ion and files.bbs files come from anywhere (other tools, USB drives, archives). Any
// bytes: the reader must end and give entries with names. And as a round trip: every entry that
// descriptIonCanHold accepts comes back whole, its foreign data too. The input is read as a file;
// then its bytes, split at every 0x01 into name, text and foreign data, three to an entry, are
// written and read back.
#include "exchange/DescriptIon.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void readAnything(QByteArrayView bytes)
{
    for (const bw::DescriptIonEntry& e : bw::readDescriptIon(bytes)) {
        if (e.name.isEmpty())
            std::abort();
    }
}

void roundTrip(QByteArrayView bytes)
{
    const QList<QByteArray> parts = QByteArray(bytes.data(), bytes.size()).split('\x01');
    std::vector<bw::DescriptIonEntry> written;
    for (qsizetype i = 0; i + 2 < parts.size(); i += 3) {
        bw::DescriptIonEntry e{QString::fromUtf8(parts[i]), QString::fromUtf8(parts[i + 1]), std::nullopt};
        // Foreign data is one line's end: it holds no line end of its own.
        if (!parts[i + 2].isEmpty() && !parts[i + 2].contains('\n') && !parts[i + 2].contains('\r'))
            e.foreign = parts[i + 2];
        if (bw::descriptIonCanHold(e.name, e.text))
            written.push_back(e);
    }
    const std::vector<bw::DescriptIonEntry> read = bw::readDescriptIon(bw::writeDescriptIon(written));
    if (read.size() != written.size())
        std::abort();
    for (size_t i = 0; i < read.size(); ++i) {
        if (read[i].name != written[i].name || read[i].text != written[i].text || read[i].foreign != written[i].foreign)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    readAnything(bytes);
    roundTrip(bytes);
    return 0;
}
