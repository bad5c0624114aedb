#pragma once

#include <QDBusArgument>
#include <QDBusContext>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

namespace bw {

class DescriptionLookup;
class IdleExit;

// One answer of Search: the key a description is stored under, and its text.
struct NoteHit {
    QString key;
    QString description;
};
QDBusArgument& operator<<(QDBusArgument& argument, const NoteHit& hit);
const QDBusArgument& operator>>(const QDBusArgument& argument, NoteHit& hit);

// The interface that the file managers' extensions ask (org.blurbwise.Notes1 at /org/blurbwise/Notes):
//   Lookup(as paths) -> as          each path's description by the describe mode's rules, "" for none
//   LookupPacked(ay paths) -> ay    the same: each path as the file system's bytes and each
//                                   description in UTF-8, every one ended by a NUL byte
//   Search(s words, u limit) -> a(ss)  the browser's search: key and description of each match
// A store that cannot be read answers with the error org.blurbwise.Notes1.Error.Store and its text.
//
// LookupPacked is what the extensions ask. Each string of an array is checked as UTF-8 by the
// sender's library, by the bus and by the receiver's, and converted on both ends: for a folder of
// 10,000 files that was most of the call, where one block of bytes is copied. And a name that is
// not UTF-8 is asked as the file system has it, and decoded as the describe mode decodes it. A
// description holding a NUL character ends there, as in Lookup's strings.
class NotesService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.blurbwise.Notes1")
public:
    NotesService(DescriptionLookup& lookup, IdleExit& idle, QObject* parent = nullptr);

public slots:
    QStringList Lookup(const QStringList& paths);
    QByteArray LookupPacked(const QByteArray& paths);
    QList<bw::NoteHit> Search(const QString& words, uint limit);

private:
    DescriptionLookup& m_lookup;
    IdleExit& m_idle;
};

// What every interface of the service answers when the store fails: the error's text, under the
// one error name of the service.
inline constexpr const char* StoreErrorName = "org.blurbwise.Notes1.Error.Store";

} // namespace bw

Q_DECLARE_METATYPE(bw::NoteHit)
