// bench_make_store STORE COUNT SEED: builds a new store of COUNT descriptions for bench/run.
//
// The store is made by CreateStore, so it has the program's exact schema and header, and filled in
// one transaction. Keys look like the paths a user describes (about one in ten is a bare file name,
// a name-wide description; about one in ten names has a word beyond ASCII, one in ten is a .jpg);
// texts are 10 to 200 characters, most in English, the others in French, German, Russian, Greek,
// Japanese or Chinese; dates spread over 2000 to 2025, half of them with the day alone as the
// describe dialogs store it. The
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
const QStringList Extensions
    = {".txt", ".pdf", ".png", ".docx", ".odt", ".xlsx", ".mp3", ".mp4", ".zip", ".tar.gz", ".cpp", ".h", ".jpeg", ""};
const QStringList TextWords = {"the", "of", "and", "for", "my", "our", "from", "with", "copy", "scanned", "signed",
    "version", "sent", "to", "mum", "office", "last", "year", "keep", "until", "review", "before", "printing", "photos",
    "taken", "at", "lake", "birthday", "party", "draft", "notes", "meeting", "January", "March", "September", "receipt",
    "warranty", "important", "do", "not", "delete", "old", "laptop", "backup", "tax", "return", "2019", "2021",
    "passport", "application", "song", "lyrics", "chords", "invoice", "paid"};
// Texts in other scripts: French and German (Latin with accents), Russian, Greek, and Japanese
// and Chinese, whose words stand without spaces between them.
const QStringList FrenchWords = {"le", "la", "de", "pour", "facture", "été", "reçu", "copie", "signée", "vacances", "à",
    "garder", "jusqu'en", "déclaration", "impôts", "mère", "école", "fête", "très", "important"};
const QStringList GermanWords = {"der", "die", "und", "für", "Rechnung", "Steuererklärung", "Urlaub", "Größe", "schön",
    "Übersicht", "Mutter", "aufbewahren", "bis", "Kopie", "unterschrieben", "Straße", "Prüfung", "März"};
const QStringList RussianWords = {"и", "в", "для", "счёт", "копия", "отпуск", "налоги", "мама", "школа", "важно",
    "сохранить", "до", "года", "фотографии", "договор", "подписан", "письмо", "Привет"};
const QStringList GreekWords = {"και", "το", "για", "τιμολόγιο", "αντίγραφο", "διακοπές", "φόροι", "μητέρα", "σχολείο",
    "σημαντικό", "φωτογραφίες", "συμβόλαιο", "επιστολή"};
const QStringList JapaneseWords = {"写真", "請求書", "旅行", "家族", "保存", "重要", "学校", "契約書", "手紙", "の",
    "と", "コピー", "夏休み", "税金", "まで"};
const QStringList ChineseWords = {"照片", "发票", "旅行", "家庭", "保存", "重要", "学校", "合同", "信件", "的", "和",
    "复印件", "暑假", "税务", "直到"};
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
    // One word in ten beyond ASCII over the one to three words: about one name in ten.
    const int words = 1 + s.below(3);
    const bool foreign = s.chance(10);
    const int foreignAt = s.below(words);
    QStringList parts;
    for (int i = 0; i < words; ++i)
        parts << (foreign && i == foreignAt ? s.pick(ForeignWords) : s.pick(Words));
    QString name = parts.join(QString(s.chance(15) ? " " : s.chance(50) ? "_" : "-"));
    if (s.chance(30))
        name += QString::number(s.below(1000));
    if (s.chance(10))
        return name + (s.chance(20) ? ".JPG" : ".jpg");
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
    const int length = 10 + s.below(191);
    const int script = s.below(100);
    const QStringList& words = script < 70 ? TextWords
        : script < 76                      ? FrenchWords
        : script < 82                      ? GermanWords
        : script < 88                      ? RussianWords
        : script < 91                      ? GreekWords
        : script < 96                      ? JapaneseWords
                                           : ChineseWords;
    const bool spaced = &words != &JapaneseWords && &words != &ChineseWords;
    QString text;
    while (text.size() < length) {
        if (!text.isEmpty() && spaced)
            text += ' ';
        text += s.pick(words);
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
