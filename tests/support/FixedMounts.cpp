#include "FixedMounts.h"

#include "platform/MountTable.h"
#include "platform/VolumeIdentity.h"
#include "store/Database.h"
#include "store/DescriptionWrites.h"
#include "store/Identities.h"
#include "store/Store.h"

#include <QFile>

namespace bw::test {

namespace {

VolumeFacts factsOf(const MountTable::Mount& m)
{
    VolumeFacts facts;
    if (m.source.startsWith("/dev/uuid-")) {
        facts.uuid = m.source.mid(10);
    } else if (m.source.startsWith("/dev/label-")) {
        const qsizetype size = m.source.lastIndexOf("-size-");
        facts.label = m.source.mid(11, size - 11);
        facts.size = m.source.mid(size + 6).toULongLong();
    }
    return facts;
}

} // namespace

FixedMounts::FixedMounts(const QByteArray& mountInfo)
    : m_table(std::make_shared<const MountTable>(MountTable::fromMountInfo(mountInfo, factsOf)))
{
    install(this);
}

FixedMounts::~FixedMounts()
{
    reset();
}

QByteArray mountLine(int id, const QString& point, const char* type, const char* source, const char* root)
{
    return QByteArray::number(id) + " 1 8:" + QByteArray::number(id) + ' ' + root + ' ' + QFile::encodeName(point)
        + " rw - " + type + ' ' + source + " rw\n";
}

void describeOnVolume(const QByteArray& volume, const QString& mountPoint, const QString& key, const QString& text)
{
    {
        Transaction t(*dbDescriptions);
        addDescription(*dbDescriptions, key, text, QStringLiteral("2027-01-03 10:00:00"));
        t.commit();
    }
    Transaction t(*dbDescriptions);
    FileIdentity id;
    id.volume = volume;
    id.device = 0x801;
    id.mountPoint = QFile::encodeName(mountPoint);
    id.inode = 12;
    recordIdentity(*dbDescriptions, key, id);
    t.commit();
}

} // namespace bw::test
