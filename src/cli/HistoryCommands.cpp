// The commands on the history of descriptions: log, restore, deleted.
#include "Commands.h"
#include "Paths.h"
#include "Session.h"

#include "AppError.h"
#include "flows/Describe.h"
#include "store/DescriptionWrites.h"
#include "store/Revisions.h"
#include "store/Store.h"

#include <QDateTime>
#include <QTimeZone>

#include <cstdio>

namespace bw::cli {

namespace {

// The key that PATH names, as rm takes it.
QString keyOfOperand(Context& c, const QByteArray& argument)
{
    if (c.args.has("key"))
        return keyOfArgument(argument);
    const QString key = keyOfPathArgument(argument);
    return c.args.has("name") ? describedName(key) : key;
}

// UTC, to the nanosecond, as the store keeps it: 2027-01-03T17:40:12.123456789Z.
QByteArray timeText(qint64 utcNanoseconds)
{
    const qint64 seconds
        = utcNanoseconds >= 0 ? utcNanoseconds / 1'000'000'000 : (utcNanoseconds + 1) / 1'000'000'000 - 1;
    const qint64 nanoseconds = utcNanoseconds - seconds * 1'000'000'000;
    return QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc())
               .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))
               .toUtf8()
        + '.' + QByteArray::number(nanoseconds).rightJustified(9, '0') + 'Z';
}

// What a revision did, seen from the one before it in its history.
const char* changeOf(const Revision& r, const Revision* older)
{
    if (r.deleted)
        return "deleted";
    if (!older || older->deleted)
        return "added";
    return older->key != r.key ? "re-keyed" : "changed";
}

void writeRevision(RecordWriter& writer, const Revision& r, const char* change)
{
    writer.begin();
    writer.number("revision", r.number);
    writer.field("time", timeText(r.changedNs));
    if (writer.format() == Format::Json)
        writer.number("time_ns", r.changedNs);
    writer.field("origin", r.origin.toLatin1());
    writer.field("change", change);
    writer.field("key", r.key.toUtf8());
    if (r.text.isNull())
        writer.nullField("description");
    else
        writer.field("description", r.text.toString().toUtf8());
    writer.end();
}

} // namespace

int runLog(Context& c)
{
    Output out;
    if (!c.session.openForReading())
        return NothingFound;
    const std::vector<Revision> history = historyOf(*dbDescriptions, keyOfOperand(c, c.args.operands.front()));
    RecordWriter writer(out, c.format);
    for (size_t i = 0; i < history.size(); ++i)
        writeRevision(writer, history[i], changeOf(history[i], i + 1 < history.size() ? &history[i + 1] : nullptr));
    out.commit();
    if (history.empty())
        std::fprintf(stderr, "blurb log: no history for %s\n", c.args.operands.front().constData());
    return history.empty() ? NothingFound : Done;
}

int runDeleted(Context& c)
{
    Output out;
    if (!c.session.openForReading())
        return NothingFound;
    const std::vector<Revision> deleted = recentlyDeleted(*dbDescriptions);
    RecordWriter writer(out, c.format);
    for (const Revision& r : deleted)
        writeRevision(writer, r, "deleted");
    out.commit();
    return deleted.empty() ? NothingFound : Done;
}

int runRestore(Context& c)
{
    const QByteArray& operand = c.args.operands.front();
    const QString key = keyOfOperand(c, operand);
    std::optional<qint64> asked;
    if (c.args.operands.size() > 1) {
        bool ok = false;
        asked = c.args.operands[1].toLongLong(&ok);
        if (!ok || *asked <= 0)
            throw UsageError{QStringLiteral("\"%1\" is not a revision number (blurb log PATH lists them)")
                                 .arg(QString::fromLocal8Bit(c.args.operands[1])),
                c.command};
    }
    c.session.openForWriting();
    const std::vector<Revision> history = historyOf(*dbDescriptions, key);
    if (history.empty()) {
        std::fprintf(stderr, "blurb restore: no history for %s\n", operand.constData());
        return NothingFound;
    }
    const Revision* chosen = nullptr;
    if (asked) {
        for (const Revision& r : history)
            if (r.number == *asked)
                chosen = &r;
        if (!chosen) {
            std::fprintf(stderr, "blurb restore: revision %lld is not one of %s (blurb log lists them)\n",
                static_cast<long long>(*asked), operand.constData());
            return NothingFound;
        }
    } else if (history.front().deleted) {
        // A deleted description comes back as it went.
        chosen = &history.front();
    } else if (history.size() > 1) {
        // Without a number: the text before the last change.
        chosen = &history[1];
    } else {
        std::fprintf(stderr, "blurb restore: %s has no earlier revision\n", operand.constData());
        return NothingFound;
    }
    const Restored restored = restoreRevision(*dbDescriptions, chosen->number);
    std::printf("restored revision %lld %s %s\n", static_cast<long long>(chosen->number), restored.added ? "as" : "of",
        restored.key.toUtf8().constData());
    return Done;
}

} // namespace bw::cli
