// blurbwise-service as the bus starts it: on a private bus, asked with gdbus as an extension or
// a desktop search would ask it, about a real store in the test's folder.
#include "Blurb.h"
#include "Harness.h"
#include "PrivateBus.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace bw::test;

namespace {

const QString Name = "org.blurbwise.Notes";
const QString Path = "/org/blurbwise/Notes";

class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_storeFolder = m_dir.path() + "/store";
        QDir().mkpath(m_storeFolder);
        qputenv("BLURBWISE_HOME", QFile::encodeName(m_storeFolder));
    }
    // The bus, started once the store is as the test wants it; the service ends itself after
    // idleMs without a call.
    PrivateBus& bus(int idleMs = 20000)
    {
        if (!m_bus) {
            writeServiceFile(
                m_dir.path() + "/services", Name, {BLURBWISE_SERVICE_BIN, "--idle-ms", QString::number(idleMs)});
            m_bus = std::make_unique<PrivateBus>(m_dir.path(), QStringList{m_dir.path() + "/services"});
        }
        return *m_bus;
    }
    GdbusRun lookup(const QString& paths) { return bus().call(Name, Path, "org.blurbwise.Notes1.Lookup", {paths}); }

    QTemporaryDir m_dir;
    QString m_storeFolder;
    std::unique_ptr<PrivateBus> m_bus;
};

// The paths of LookupPacked in gdbus's text: each ended by a NUL byte.
QString packedArgument(const QList<QByteArray>& paths)
{
    QByteArray bytes;
    for (const QByteArray& path : paths)
        bytes += path + '\0';
    if (bytes.isEmpty())
        return "@ay []";
    QStringList shown;
    for (const char c : bytes)
        shown << QStringLiteral("0x%1").arg(uchar(c), 2, 16, QLatin1Char('0'));
    return "[byte " + shown.join(", ") + "]";
}

// LookupPacked's answer as gdbus prints it ("([byte 0x71, ...],)", or "(b'text',)" for one text
// alone, "(@ay [],)" for none), split at its NUL bytes; "<unreadable: ...>" when it is neither.
QStringList packedAnswer(const QString& printed)
{
    const QString inner = printed.trimmed().mid(1).chopped(2);
    QByteArray bytes;
    if (inner.startsWith("b'") && inner.endsWith('\'')) {
        bytes = inner.mid(2).chopped(1).toUtf8() + '\0';
    } else if (inner.startsWith("[byte ") && inner.endsWith(']')) {
        for (const QString& hex : inner.mid(6).chopped(1).split(", "))
            bytes += char(hex.toUInt(nullptr, 16));
    } else if (inner != "@ay []") {
        return {"<unreadable: " + printed + ">"};
    }
    if (!bytes.isEmpty() && !bytes.endsWith('\0'))
        return {"<not ended by a NUL byte: " + printed + ">"};
    QStringList texts;
    for (const QByteArray& text : bytes.split('\0').mid(0, bytes.count('\0')))
        texts << QString::fromUtf8(text);
    return texts;
}

TEST_F(ServiceTest, StartsOnDemandAndAnswersLookupsAndSearches)
{
    // The describe mode decodes a name that is not UTF-8 thus, and keys its description so.
    const QString latin1Key = QFile::decodeName("/docs/caf\xe9.txt");
    makeStore(m_storeFolder,
        {{"/docs/report.pdf", "quarterly figures", "2024-01-02 00:00:00"},
            {"IMG_0001.JPG", "every copy", "2024-01-02 00:00:00"},
            {"/photos/IMG_0001.JPG", "the original", "2024-01-02 00:00:00"},
            {latin1Key, "the menu", "2024-01-02 00:00:00"}});
    ASSERT_FALSE(bus().address().isEmpty());
    EXPECT_FALSE(bus().hasOwner(Name));

    // Each case is asked in both forms: Lookup's strings and LookupPacked's bytes.
    struct Case {
        const char* name;
        QList<QByteArray> paths;
        QStringList answer;
    };
    const std::vector<Case> cases = {
        {"path, name-wide, own before name-wide, none",
            {"/docs/report.pdf", "/backup/IMG_0001.JPG", "/photos/IMG_0001.JPG", "/docs/none"},
            {"quarterly figures", "every copy", "the original", ""}},
        {"letter case: another file, which the name-wide description covers",
            {"/DOCS/REPORT.PDF", "/PHOTOS/img_0001.jpg"}, {"", "every copy"}},
        {"an empty path has none", {"", "/docs/report.pdf"}, {"", "quarterly figures"}},
        {"no paths", {}, {}},
    };
    for (const Case& c : cases) {
        QStringList quoted;
        for (const QByteArray& path : c.paths)
            quoted << "'" + QString::fromUtf8(path) + "'";
        const GdbusRun text = lookup(c.paths.isEmpty() ? "@as []" : "[" + quoted.join(", ") + "]");
        EXPECT_EQ(text.exitCode, 0) << c.name << ": " << text.err.toStdString();
        quoted.clear();
        for (const QString& answer : c.answer)
            quoted << "'" + answer + "'";
        EXPECT_EQ(text.out.trimmed().toStdString(),
            (c.answer.isEmpty() ? QString("(@as [],)") : "([" + quoted.join(", ") + "],)").toStdString())
            << c.name;

        const GdbusRun packed = bus().call(Name, Path, "org.blurbwise.Notes1.LookupPacked", {packedArgument(c.paths)});
        EXPECT_EQ(packed.exitCode, 0) << c.name << ": " << packed.err.toStdString();
        EXPECT_EQ(packedAnswer(packed.out), c.answer) << c.name << ": " << packed.out.toStdString();
    }
    // A name that is not UTF-8 cannot be a D-Bus string; as bytes it finds what the describe mode
    // stored for it.
    const GdbusRun latin1 = bus().call(
        Name, Path, "org.blurbwise.Notes1.LookupPacked", {packedArgument({"/docs/caf\xe9.txt", "/docs/report.pdf"})});
    EXPECT_EQ(packedAnswer(latin1.out), (QStringList{"the menu", "quarterly figures"})) << latin1.err.toStdString();
    // Paths whose last one has no end cannot be read as the caller meant them.
    const GdbusRun unended
        = bus().call(Name, Path, "org.blurbwise.Notes1.LookupPacked", {"[byte 0x2f, 0x61, 0x00, 0x2f, 0x62]"});
    EXPECT_NE(unended.exitCode, 0);
    EXPECT_NE(unended.err.indexOf("org.freedesktop.DBus.Error.InvalidArgs"), -1) << unended.err.toStdString();

    const GdbusRun search = bus().call(Name, Path, "org.blurbwise.Notes1.Search", {"QUARTER*", "10"});
    EXPECT_EQ(search.out.toStdString(), "([('/docs/report.pdf', 'quarterly figures')],)") << search.err.toStdString();
    const GdbusRun bad = bus().call(Name, Path, "org.blurbwise.Notes1.Search", {"[z-a]", "10"});
    EXPECT_NE(bad.exitCode, 0);
    EXPECT_NE(bad.err.indexOf("org.blurbwise.Notes1.Error.Store"), -1) << bad.err.toStdString();
}

TEST_F(ServiceTest, SeesWhatBlurbWritesMeanwhile)
{
    makeStore(m_storeFolder, {});
    EXPECT_EQ(lookup("['/tmp/new.txt']").out.toStdString(), "([''],)");
    const BlurbRun set = runBlurb({m_storeFolder, m_dir.path(), {}}, {"set", "/tmp/new.txt", "written by blurb"});
    ASSERT_EQ(set.exitCode, 0) << set.err.toStdString();
    EXPECT_EQ(lookup("['/tmp/new.txt']").out.toStdString(), "(['written by blurb'],)");
}

TEST_F(ServiceTest, WithoutAStoreAnswersNothingAndCreatesNone)
{
    const GdbusRun run = lookup("['/docs/report.pdf']");
    EXPECT_EQ(run.out.toStdString(), "([''],)") << run.err.toStdString();
    EXPECT_FALSE(QFile::exists(m_storeFolder + "/Blurbase.mdb"));
}

TEST_F(ServiceTest, AFileThatIsNoStoreIsAnErrorReply)
{
    QFile foreign(m_storeFolder + "/Blurbase.mdb");
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    foreign.write(QByteArray(4096, 'x'));
    foreign.close();
    const GdbusRun run = lookup("['/a']");
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.err.indexOf("org.blurbwise.Notes1.Error.Store"), -1) << run.err.toStdString();
    EXPECT_EQ(fileBytes(m_storeFolder + "/Blurbase.mdb"), QByteArray(4096, 'x'));
}

TEST_F(ServiceTest, EndsItselfWhenIdleAndIsStartedAgain)
{
    makeStore(m_storeFolder, {{"/a", "first", "2024-01-02 00:00:00"}});
    bus(300);
    EXPECT_EQ(lookup("['/a']").out.toStdString(), "(['first'],)");
    EXPECT_TRUE(bus().waitUntilGone(Name, 15000));
    EXPECT_EQ(lookup("['/a']").out.toStdString(), "(['first'],)");
}

} // namespace
