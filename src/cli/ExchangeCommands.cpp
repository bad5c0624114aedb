// The commands that move many descriptions at once: export, import.
#include "Commands.h"
#include "Paths.h"
#include "Rows.h"
#include "Session.h"
#include "StandardInput.h"

#include "AppError.h"
#include "exchange/CsvImport.h"
#include "exchange/CsvReader.h"
#include "exchange/CsvWriter.h"
#include "exchange/TimedDescriptions.h"
#include "platform/FileOps.h"
#include "store/Database.h"
#include "store/DescriptionRows.h"
#include "store/Store.h"
#include "store/StoredDate.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>

#include <optional>

namespace bw::cli {

namespace {

// The CSV file as the browser's export writes it: the date as the list shows it.
void exportCsv(DescriptionRows& rows, Output& out)
{
    const QLocale locale;
    // Reused from row to row: a store holds as many dates as descriptions, nearly, so each is
    // written straight from its stored fields rather than looked up.
    QString dateText;
    QByteArray date;
    while (rows.next()) {
        date.resize(0);
        if (const std::optional<QByteArrayView> stored = rows.dateCreated()) {
            dateText.resize(0);
            appendStoredDateText(dateText, *stored, locale);
            bool ascii = true;
            for (const QChar c : std::as_const(dateText)) {
                if (c.unicode() >= 0x80) {
                    ascii = false;
                    break;
                }
                date.append(char(c.unicode()));
            }
            if (!ascii)
                date = dateText.toUtf8();
        }
        CsvWriter::appendUtf8Record(
            out.buffer(), {rows.fileName(), rows.description().value_or(QByteArrayView()), date});
        out.maybeFlush();
    }
}

void writeText(RecordWriter& writer, const char* name, const QVariant& value)
{
    if (value.isNull())
        writer.nullField(name);
    else
        writer.field(name, value.toString().toUtf8());
}

// Every field, the time of change and origin included, and the deletions not undone, so that
// an import into another store merges by time.
void exportJsonLines(DescriptionRows&, Output& out)
{
    RecordWriter writer(out, Format::Json);
    for (const TimedDescription& d : timedDescriptions(*dbDescriptions)) {
        writer.begin();
        writer.field("key", pathBytes(d.key));
        writeText(writer, "date", d.dateCreated);
        writeText(writer, "description", d.description);
        writer.number("changed", d.changedNs);
        writer.field("origin", d.origin.toUtf8());
        if (d.deleted)
            writer.boolean("deleted", true);
        writer.end();
        out.maybeFlush();
    }
}

struct ExportFormat {
    const char* name;
    void (*write)(DescriptionRows& rows, Output& out);
};

const ExportFormat ExportFormats[] = {
    {"csv", exportCsv},
    {"jsonl", exportJsonLines},
};

int importJsonLines(Context& c)
{
    const QByteArray& file = c.args.operands.front();
    QString source;
    int fd;
    if (file == "-") {
        source = QStringLiteral("standard input");
        fd = spoolStandardInput(MaxImportFileBytes, QStringLiteral("a JSON Lines file"));
    } else {
        source = fileOfArgument(file, QStringLiteral("Cannot open"));
        fd = openRegularFileOrThrow(QFile::encodeName(source), MaxImportFileBytes, QStringLiteral("Cannot open"));
    }
    JsonLinesReader lines(fd, source);
    c.session.openForWriting();
    std::optional<Transaction> dryRun;
    if (c.args.has("dry-run"))
        dryRun.emplace(*dbDescriptions);
    const Format format = c.format == Format::Json ? Format::Json : Format::Plain;
    // The keys changed on both sides are printed after the counts, which are known only once the
    // whole file is merged: they wait in a file of their own, not in memory, however many there
    // are. A merge that fails leaves nothing of them.
    std::optional<QTemporaryDir> spoolFolder;
    std::optional<Output> spool;
    std::optional<RecordWriter> spoolWriter;
    const TimedMergeResult r = mergeTimedDescriptions(lines, source, [&](const TimedMergeResult::BothChanged& b) {
        if (!spool) {
            spoolFolder.emplace();
            if (!spoolFolder->isValid())
                throw AppError(EIO,
                    QStringLiteral("Cannot make a temporary folder for the keys changed on both sides: %1")
                        .arg(spoolFolder->errorString()));
            spool.emplace(spoolFolder->filePath(QStringLiteral("both")));
            spoolWriter.emplace(*spool, format);
        }
        RecordWriter& w = *spoolWriter;
        w.begin();
        if (format != Format::Json)
            w.field("record", "both");
        w.field("key", pathBytes(b.key));
        writeText(w, "description", b.stored);
        writeText(w, "file", b.incoming);
        w.end();
    });
    Output out;
    RecordWriter writer(out, format);
    const struct {
        const char* name;
        qsizetype value;
    } counts[] = {{"added", r.added}, {"replaced", r.replaced}, {"deleted", r.deleted}, {"unchanged", r.unchanged},
        {"older", r.olderKept}, {"both", r.bothChanged}};
    if (c.format == Format::Json) {
        writer.begin();
        for (const auto& n : counts)
            writer.number(n.name, n.value);
        writer.end();
    } else {
        for (const auto& n : counts)
            out.buffer().append(n.name).append(' ').append(QByteArray::number(qint64(n.value))).append('\n');
    }
    // Every key changed on both sides, with both texts: the store's stays.
    if (spool) {
        spool->commit();
        const QString spooled = spoolFolder->filePath(QStringLiteral("both"));
        QFile f(spooled);
        if (!f.open(QIODevice::ReadOnly))
            throw AppError(EIO, QStringLiteral("Cannot read %1: %2").arg(spooled, f.errorString()));
        constexpr qint64 Piece = 1 << 20;
        while (!f.atEnd()) {
            const QByteArray piece = f.read(Piece);
            if (piece.isEmpty())
                throw AppError(EIO, QStringLiteral("Cannot read %1: %2").arg(spooled, f.errorString()));
            out.buffer().append(piece);
            out.maybeFlush();
        }
    }
    out.commit();
    if (r.olderKept > 0)
        std::fprintf(stderr,
            "blurb: %lld record(s) older than the store's descriptions were kept out; %lld of those keys were "
            "changed on both sides\n",
            static_cast<long long>(r.olderKept), static_cast<long long>(r.bothChanged));
    return Done;
}

} // namespace

int runExport(Context& c)
{
    if (c.args.has("to-comments"))
        return exportToComments(c);
    if (c.args.value("format") == "descript.ion")
        return exportDescriptIon(c);
    const QByteArray formatName = c.args.has("format") ? c.args.value("format") : QByteArray("csv");
    const ExportFormat* format = nullptr;
    for (const ExportFormat& f : ExportFormats)
        if (formatName == f.name)
            format = &f;
    if (!format)
        throw UsageError{QStringLiteral("unknown format \"%1\" (csv, jsonl or descript.ion)")
                             .arg(QString::fromLocal8Bit(formatName)),
            c.command};
    const bool toStandardOutput = c.args.operands.empty() || c.args.operands.front() == "-";
    std::optional<Output> out;
    if (toStandardOutput) {
        out.emplace();
    } else {
        const QString file = fileOfArgument(c.args.operands.front(), QStringLiteral("Cannot write"));
        // The export replaces its file whole: named after the store (a slip of the shell's
        // completion), it would put a CSV file where every description was.
        const QString store = QFileInfo(c.session.storePath()).canonicalFilePath();
        const QString target = QFileInfo(file).canonicalFilePath();
        if (!store.isEmpty() && (target == store || target == journalPathOf(store)))
            throw AppError(EINVAL,
                QStringLiteral("Cannot write %1: it is the store itself, and the export would "
                               "replace every description with its CSV text.")
                    .arg(file));
        out.emplace(file);
    }
    if (c.session.openForReading()) {
        DescriptionRows rows = DescriptionRows::all(*dbDescriptions);
        format->write(rows, *out);
    }
    out->commit();
    return Done;
}

int runImport(Context& c)
{
    if (c.args.has("recursive") && !c.args.has("from-comments") && c.args.value("format") != "descript.ion")
        throw UsageError{QStringLiteral("--recursive goes with --format descript.ion or --from-comments"), c.command};
    if (c.args.has("from-comments"))
        return importFromComments(c);
    if (c.args.value("format") == "jsonl")
        return importJsonLines(c);
    if (c.args.has("format") && c.args.value("format") != "csv") {
        if (c.args.value("format") != "descript.ion")
            throw UsageError{QStringLiteral("unknown format \"%1\" (csv, jsonl or descript.ion)")
                                 .arg(QString::fromLocal8Bit(c.args.value("format"))),
                c.command};
        return importDescriptIon(c);
    }
    const QByteArray& file = c.args.operands.front();
    const bool dryRun = c.args.has("dry-run");
    c.session.openForWriting();
    qint64 added = 0;
    qint64 changed = 0;
    // Records with an empty field, which the browser's import passes over without a word; in a
    // terminal they are counted, since a record of the program's own export without a date is one.
    qint64 skipped = 0;
    auto count = [&](qsizetype batchAdded, qsizetype batchChanged) {
        added += batchAdded;
        changed += batchChanged;
    };
    auto report = [&] {
        Output out;
        RecordWriter writer(out, c.format == Format::Json ? Format::Json : Format::Plain);
        if (c.format == Format::Json) {
            writer.begin();
            writer.number("added", added);
            writer.number("changed", changed);
            writer.number("skipped", skipped);
            writer.end();
        } else {
            out.buffer().append("added ").append(QByteArray::number(added)).append('\n');
            out.buffer().append("changed ").append(QByteArray::number(changed)).append('\n');
            if (skipped > 0)
                out.buffer().append("skipped ").append(QByteArray::number(skipped)).append('\n');
        }
        out.commit();
    };
    {
        // A dry run is the import itself inside a transaction that is never committed, so that
        // it counts, and fails, exactly as the import would.
        std::optional<Transaction> dryRunTransaction;
        if (dryRun)
            dryRunTransaction.emplace(*dbDescriptions);
        try {
            if (file == "-") {
                const QString source = QStringLiteral("standard input");
                CsvReader reader
                    = CsvReader::ofFile(spoolStandardInput(MaxImportFileBytes, QStringLiteral("a CSV file")), source);
                skipped = importDescriptionsCounting(reader, source, count);
            } else {
                skipped = importDescriptionsCounting(fileOfArgument(file, QStringLiteral("Cannot open")), count);
            }
        } catch (...) {
            // What was merged before the failure stays merged, and the counts say how much. An
            // import that merged nothing did not run as far as a count: only its error is said.
            if (!dryRun && added + changed > 0)
                report();
            throw;
        }
    }
    report();
    return Done;
}

} // namespace bw::cli
