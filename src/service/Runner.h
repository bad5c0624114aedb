#pragma once

#include <QDBusArgument>
#include <QDBusContext>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

namespace bw {

class DescriptionLookup;
class IdleExit;

// One action that KRunner offers beside a match: id, text, icon name.
struct RunnerAction {
    QString id;
    QString text;
    QString iconName;
};
// One match: id, text, icon name, type (KRunner's match types), relevance from 0 to 1, and the
// properties ("subtext", "urls").
struct RunnerMatch {
    QString id;
    QString text;
    QString iconName;
    int type = 0;
    double relevance = 0;
    QVariantMap properties;
};
QDBusArgument& operator<<(QDBusArgument& argument, const RunnerAction& action);
const QDBusArgument& operator>>(const QDBusArgument& argument, RunnerAction& action);
QDBusArgument& operator<<(QDBusArgument& argument, const RunnerMatch& match);
const QDBusArgument& operator>>(const QDBusArgument& argument, RunnerMatch& match);

// KRunner's D-Bus runner (org.kde.krunner1 at /org/blurbwise/Notes/Runner, named by the .desktop
// in krunner/dbusplugins): the described files whose description or name holds every word of the
// query, the note as the match's subtext. Running a match opens the file; its action "browser"
// shows the query's search in the program's browser.
class Runner : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.krunner1")
public:
    Runner(DescriptionLookup& lookup, IdleExit& idle, QObject* parent = nullptr);

public slots:
    QList<bw::RunnerAction> Actions();
    QList<bw::RunnerMatch> Match(const QString& query);
    void Run(const QString& matchId, const QString& actionId);
    void Teardown();

private:
    DescriptionLookup& m_lookup;
    IdleExit& m_idle;
    QString m_lastQuery; // what "browser" shows: the query of the matches last given
};

} // namespace bw

Q_DECLARE_METATYPE(bw::RunnerAction)
Q_DECLARE_METATYPE(bw::RunnerMatch)
