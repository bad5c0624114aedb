#include "NotesService.h"

#include "IdleExit.h"

#include "AppError.h"
#include "lookup/DescriptionLookup.h"

#include <QDBusMetaType>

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
