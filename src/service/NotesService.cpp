#include "NotesService.h"

#include "IdleExit.h"

#include "AppError.h"
#include "lookup/DescriptionLookup.h"

#include <QDBusError>
#include <QDBusMetaType>
#include <QFile>
#include <QStringEncoder>

#include <cstring>

namespace bw {

QDBusArgument& operator<<(QDBusArgument& argument, const NoteHit& hit)
{
    argument.beginStructure();
    argument << hit.key << hit.description;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, NoteHit& hit)
{
    argument.beginStructure();
    argument >> hit.key >> hit.description;
    argument.endStructure();
    return argument;
}

namespace {

// The paths of LookupPacked, each ended by a NUL byte; false when the last one is not.
bool unpackPaths(const QByteArray& packed, QStringList* paths)
{
    if (!packed.isEmpty() && !packed.endsWith('\0'))
        return false;
    const char* at = packed.constData();
    const char* const end = at + packed.size();
    while (at < end) {
        const auto length = qsizetype(std::strlen(at));
        paths->append(QFile::decodeName(QByteArray::fromRawData(at, length)));
        at += length + 1;
    }
    return true;
}

QByteArray packTexts(const QStringList& texts)
{
    // Stateless: a lone surrogate at the end of one text must not join the next one's start.
    QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    qsizetype room = 0;
    for (const QString& text : texts)
        room += encoder.requiredSpace(text.size()) + 1;
    QByteArray packed(room, Qt::Uninitialized);
    char* at = packed.data();
    for (const QString& text : texts) {
        QStringView shown(text);
        if (const qsizetype nul = shown.indexOf(QChar(0)); nul >= 0)
            shown = shown.left(nul);
        at = encoder.appendToBuffer(at, shown);
        *at++ = '\0';
    }
    packed.truncate(at - packed.constData());
    return packed;
}

} // namespace

NotesService::NotesService(DescriptionLookup& lookup, IdleExit& idle, QObject* parent)
    : QObject(parent)
    , m_lookup(lookup)
    , m_idle(idle)
{
    qDBusRegisterMetaType<NoteHit>();
    qDBusRegisterMetaType<QList<NoteHit>>();
}

QStringList NotesService::Lookup(const QStringList& paths)
{
    m_idle.touch();
    try {
        return m_lookup.describe(paths);
    } catch (const AppError& e) {
        sendErrorReply(QLatin1String(StoreErrorName), e.text);
        return {};
    }
}

QByteArray NotesService::LookupPacked(const QByteArray& packed)
{
    m_idle.touch();
    QStringList paths;
    if (!unpackPaths(packed, &paths)) {
        sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("Every path must end with a NUL byte."));
        return {};
    }
    try {
        return packTexts(m_lookup.describe(paths));
    } catch (const AppError& e) {
        sendErrorReply(QLatin1String(StoreErrorName), e.text);
        return {};
    }
}

QList<NoteHit> NotesService::Search(const QString& words, uint limit)
{
    m_idle.touch();
    try {
        QList<NoteHit> hits;
        for (FoundDescription& found : m_lookup.search(words, int(qMin(limit, uint(INT_MAX)))))
            hits.append({std::move(found.key), std::move(found.description)});
        return hits;
    } catch (const AppError& e) {
        sendErrorReply(QLatin1String(StoreErrorName), e.text);
        return {};
    }
}

} // namespace bw
