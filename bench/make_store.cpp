// bench_make_store STORE COUNT SEED: builds a new store of COUNT descriptions for bench/run.
//
// The store is made by CreateStore, so it has the program's exact schema and header, and filled in
// one transaction. Keys look like the paths a user describes (about one in ten is a bare file name,
// a name-wide description); texts are 20 to 200 characters, a few with non-ASCII words; dates
// spread over 2000 to 2025, half of them with the day alone as the describe dialogs store it. The
// same seed gives the same store on every machine: only the generator's raw output is used, never
// a standard distribution, whose results differ between libraries.
#include "AppError.h"
#include "platform/LocalTimeZone.h"
#include "store/Database.h"
#include "store/Store.h"

#include <QCoreApplication>
#include <QDate>
#include <QSet>
#include <QStringList>
#include <QTime>

#include <cstdio>
#include <random>

using namespace bw;

namespace {

const QStringList Users = {"ann", "bob", "chris", "dana"};
const QStringList TopFolders = {"Documents", "Pictures", "Music", "Videos", "Downloads", "Desktop", "Projects",
    "Documents/Work", "Documents/Letters", "Pictures/Holidays", "Music/Albums"};
const QStringList Words = {"report", "data", "backup", "photo", "image", "music", "video", "notes", "draft", "final",
    "old", "new", "project", "build", "src", "docs", "readme", "config", "archive", "invoice", "budget", "letter",
    "scan", "holiday", "family", "work", "home", "summary", "minutes", "contract", "garden", "recipe", "tax", "school",
    "trip", "wedding", "car", "house", "insurance", "bank", "meeting", "plan", "kernel", "widget"};
const QStringList ForeignWords = {"résumé", "données", "straße", "Übersicht", "café", "Привет", "写真", "año"};
const QStringList Extensions = {".txt", ".pdf", ".jpg", ".png", ".docx", ".odt", ".xlsx", ".mp3", ".mp4", ".zip",
    ".tar.gz", ".cpp", ".h", ".JPG", ""};
const QStringList TextWords = {"the", "of", "and", "for", "my", "our", "from", "with", "copy", "scanned", "signed",
    "version", "sent", "to", "mum", "office", "last", "year", "keep", "until", "review", "before", "printing", "photos",
    "taken", "at", "lake", "birthday", "party", "draft", "notes", "meeting", "January", "March", "September", "receipt",
    "warranty", "important", "do", "not", "delete", "old", "laptop", "backup", "tax", "return", "2019", "2021",
    "passport", "application", "song", "lyrics", "chords", "invoice", "paid"};

class Source {
public:
    explicit Source(quint64 seed)
        : m_engine(seed)
    {
    }
    // Small ranges only, so the bias of a plain remainder does not matter here.
    int below(int n) { return int(m_engine() % quint64(n)); }
    const QString& pick(const QStringList& list) { return list[below(int(list.size()))]; }
    bool chance(int percent) { return below(100) < percent; }

private:
    std::mt19937_64 m_engine;
};

QString fileName(Source& s)
{
    QStringList parts;
    for (int i = 0, n = 1 + s.below(3); i < n; ++i)
        parts << (s.chance(3) ? s.pick(ForeignWords) : s.pick(Words));
    QString name = parts.join(QString(s.chance(15) ? " " : s.chance(50) ? "_" : "-"));
    if (s.chance(30))
        name += QString::number(s.below(1000));
    return name + s.pick(Extensions);
}

QString keyOf(Source& s)
{
    if (s.chance(10))
        return fileName(s);
    QString path = "/home/" + s.pick(Users) + "/" + s.pick(TopFolders);
    for (int i = 0, n = s.below(4); i < n; ++i)
        path += "/" + s.pick(Words) + (s.chance(20) ? QString::number(2000 + s.below(26)) : QString());
    return path + "/" + fileName(s);
}

QString textOf(Source& s)
{
    const int length = 20 + s.below(181);
    QString text;
    while (text.size() < length) {
        if (!text.isEmpty())
            text += ' ';
        text += s.chance(2) ? s.pick(ForeignWords) : s.pick(TextWords);
    }
    text.truncate(length);
    if (text.endsWith(' '))
        text.back() = '.';
    return text;
}

QString dateOf(Source& s)
{
    const QDate day = QDate(2000, 1, 1).addDays(s.below(26 * 365));
    const QTime time = s.chance(50) ? QTime(0, 0).addSecs(s.below(24 * 3600)) : QTime(0, 0);
    return day.toString("yyyy-MM-dd") + time.toString(" HH:mm:ss");
}

} // namespace

int main(int argc, char** argv)
{
    readLocalTimeZoneOnce(); // as the program does
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    bool countOk = false, seedOk = false;
    const int count = args.size() == 4 ? args[2].toInt(&countOk) : 0;
    const quint64 seed = args.size() == 4 ? args[3].toULongLong(&seedOk) : 0;
    if (!countOk || !seedOk || count < 0) {
        std::fprintf(stderr, "usage: bench_make_store STORE COUNT SEED\n");
        return 2;
    }
    try {
        DatabasePath = args[1];
        CreateStore();
        Database db(DatabasePath, Database::Mode::OpenExisting);
        Transaction t(db);
        Statement insert(
            db, "INSERT INTO Descriptions (\"File Name\", \"Description\", \"Date Created\") VALUES (?1, ?2, ?3)");
        Source s(seed);
        QSet<QString> keys; // the index compares keys case-blind
        for (int i = 0; i < count;) {
            const QString key = keyOf(s);
            if (key.size() > 4096 || keys.contains(key.toCaseFolded()))
                continue;
            keys.insert(key.toCaseFolded());
            insert.bind(1, key).bind(2, textOf(s)).bind(3, dateOf(s));
            insert.step();
            insert.reset();
            ++i;
        }
        t.commit();
    } catch (const AppError& e) {
        std::fprintf(stderr, "bench_make_store: %d %s\n", e.number, qPrintable(e.text));
        return 1;
    }
    return 0;
}
