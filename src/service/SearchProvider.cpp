#include "SearchProvider.h"

#include "DesktopActions.h"
#include "IdleExit.h"
#include "NotesService.h"

#include "AppError.h"
#include "lookup/DescriptionLookup.h"
#include "platform/PathText.h"

#include <QDBusMetaType>
#include <QSet>

namespace bw {

SearchProvider::SearchProvider(DescriptionLookup& lookup, IdleExit& idle, QObject* parent)
    : QObject(parent)
    , m_lookup(lookup)
    , m_idle(idle)
{
    qDBusRegisterMetaType<QList<QVariantMap>>();
}

QStringList SearchProvider::matching(const QStringList& terms)
{
    m_idle.touch();
    QStringList keys;
    try {
        for (const FoundDescription& found : m_lookup.searchTerms(terms, DesktopSearchLimit))
            keys.append(found.key);
    } catch (const AppError& e) {
        sendErrorReply(QLatin1String(StoreErrorName), e.text);
    }
    return keys;
}

QStringList SearchProvider::GetInitialResultSet(const QStringList& terms)
{
    return matching(terms);
}

QStringList SearchProvider::GetSubsearchResultSet(const QStringList& previousResults, const QStringList& terms)
{
    // The shell narrows what it showed: only those of the earlier results that still match.
    const QSet<QString> previous(previousResults.cbegin(), previousResults.cend());
    QStringList keys;
    for (const QString& key : matching(terms)) {
        if (previous.contains(key))
            keys.append(key);
    }
    return keys;
}

QList<QVariantMap> SearchProvider::GetResultMetas(const QStringList& identifiers)
{
    m_idle.touch();
    QList<QVariantMap> metas;
    QStringList notes;
    try {
        notes = m_lookup.describe(identifiers);
    } catch (const AppError& e) {
        sendErrorReply(QLatin1String(StoreErrorName), e.text);
        return metas;
    }
    for (qsizetype i = 0; i < identifiers.size(); ++i) {
        const QString& path = identifiers[i];
        QVariantMap meta;
        meta.insert(QStringLiteral("id"), path);
        meta.insert(QStringLiteral("name"), FileNameOfPath(path));
        meta.insert(QStringLiteral("description"), notes[i]);
        meta.insert(QStringLiteral("gicon"), DesktopActions::iconNameOf(path));
        metas.append(meta);
    }
    return metas;
}

void SearchProvider::ActivateResult(const QString& identifier, const QStringList&, uint)
{
    m_idle.touch();
    DesktopActions::open(identifier);
}

void SearchProvider::LaunchSearch(const QStringList& terms, uint)
{
    m_idle.touch();
    DesktopActions::showInBrowser(terms.join(QLatin1Char(' ')));
}

} // namespace bw
