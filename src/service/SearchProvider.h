#pragma once

#include <QDBusContext>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

namespace bw {

class DescriptionLookup;
class IdleExit;

// GNOME Shell's search provider (org.gnome.Shell.SearchProvider2 at
// /org/blurbwise/Notes/SearchProvider, named by the .ini in gnome-shell/search-providers): the
// described files whose description or name holds every typed term. A result's id is its path;
// its meta shows the file's name and the note. Activating a result opens the file; the search
// shown in the program's browser is the terms joined by blanks.
class SearchProvider : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Shell.SearchProvider2")
public:
    SearchProvider(DescriptionLookup& lookup, IdleExit& idle, QObject* parent = nullptr);

public slots:
    QStringList GetInitialResultSet(const QStringList& terms);
    QStringList GetSubsearchResultSet(const QStringList& previousResults, const QStringList& terms);
    QList<QVariantMap> GetResultMetas(const QStringList& identifiers);
    void ActivateResult(const QString& identifier, const QStringList& terms, uint timestamp);
    void LaunchSearch(const QStringList& terms, uint timestamp);

private:
    QStringList matching(const QStringList& terms);

    DescriptionLookup& m_lookup;
    IdleExit& m_idle;
};

// How many results the desktop's search shows at most: more than a popup can show, few enough to
// answer at once.
inline constexpr int DesktopSearchLimit = 50;

} // namespace bw
