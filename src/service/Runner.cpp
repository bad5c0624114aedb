#include "Runner.h"

#include "DesktopActions.h"
#include "IdleExit.h"
#include "NotesService.h"
#include "SearchProvider.h"

#include "AppError.h"
#include "lookup/DescriptionLookup.h"
#include "platform/PathText.h"

#include <QDBusMetaType>
#include <QUrl>

namespace bw {

namespace {

// KRunner's match types: a match whose name is the query, else one that may be meant.
constexpr int ExactMatch = 100;
constexpr int PossibleMatch = 30;
const QString BrowserAction = QStringLiteral("browser");

} // namespace

QDBusArgument& operator<<(QDBusArgument& argument, const RunnerAction& action)
{
    argument.beginStructure();
    argument << action.id << action.text << action.iconName;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, RunnerAction& action)
{
    argument.beginStructure();
    argument >> action.id >> action.text >> action.iconName;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const RunnerMatch& match)
{
    argument.beginStructure();
    argument << match.id << match.text << match.iconName << match.type << match.relevance << match.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, RunnerMatch& match)
{
    argument.beginStructure();
    argument >> match.id >> match.text >> match.iconName >> match.type >> match.relevance >> match.properties;
    argument.endStructure();
    return argument;
}

Runner::Runner(DescriptionLookup& lookup, IdleExit& idle, QObject* parent)
    : QObject(parent)
    , m_lookup(lookup)
    , m_idle(idle)
{
    qDBusRegisterMetaType<RunnerAction>();
    qDBusRegisterMetaType<QList<RunnerAction>>();
    qDBusRegisterMetaType<RunnerMatch>();
    qDBusRegisterMetaType<QList<RunnerMatch>>();
}

QList<RunnerAction> Runner::Actions()
{
    m_idle.touch();
    return {{BrowserAction, QStringLiteral("Show in Blurbwise"), QStringLiteral("org.blurbwise.Blurbwise")}};
}

QList<RunnerMatch> Runner::Match(const QString& query)
{
    m_idle.touch();
    m_lastQuery = query;
    QList<RunnerMatch> matches;
    const QStringList terms = query.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    try {
        for (const FoundDescription& found : m_lookup.searchTerms(terms, DesktopSearchLimit)) {
            RunnerMatch match;
            match.id = found.key;
            match.text = FileNameOfPath(found.key);
            match.iconName = DesktopActions::iconNameOf(found.key);
            const bool exact = match.text.compare(query.trimmed(), Qt::CaseInsensitive) == 0;
            match.type = exact ? ExactMatch : PossibleMatch;
            match.relevance = exact ? 1.0 : 0.5;
            match.properties.insert(QStringLiteral("subtext"), found.description);
            match.properties.insert(
                QStringLiteral("urls"), QStringList{QUrl::fromLocalFile(found.key).toString(QUrl::FullyEncoded)});
            matches.append(match);
        }
    } catch (const AppError& e) {
        sendErrorReply(QLatin1String(StoreErrorName), e.text);
    }
    return matches;
}

void Runner::Run(const QString& matchId, const QString& actionId)
{
    m_idle.touch();
    if (actionId == BrowserAction)
        DesktopActions::showInBrowser(m_lastQuery);
    else
        DesktopActions::open(matchId);
}

void Runner::Teardown()
{
    m_idle.touch();
}

} // namespace bw
