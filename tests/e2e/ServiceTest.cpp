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

TEST_F(ServiceTest, StartsOnDemandAndAnswersLookupsAndSearches)
{
    makeStore(m_storeFolder,
        {{"/docs/report.pdf", "quarterly figures", "2024-01-02 00:00:00"},
            {"IMG_0001.JPG", "every copy", "2024-01-02 00:00:00"},
            {"/photos/IMG_0001.JPG", "the original", "2024-01-02 00:00:00"}});
    ASSERT_FALSE(bus().address().isEmpty());
    EXPECT_FALSE(bus().hasOwner(Name));

    struct Case {
        const char* name;
        QString arguments;
        QString answer;
    };
    const std::vector<Case> cases = {
        {"path, name-wide, own before name-wide, none",
            "['/docs/report.pdf', '/backup/IMG_0001.JPG', '/photos/IMG_0001.JPG', '/docs/none']",
            "(['quarterly figures', 'every copy', 'the original', ''],)"},
        {"letter case: another file, which the name-wide description covers",
            "['/DOCS/REPORT.PDF', '/PHOTOS/img_0001.jpg']", "(['', 'every copy'],)"},
        {"no paths", "@as []", "(@as [],)"},
    };
    for (const Case& c : cases) {
        const GdbusRun run = lookup(c.arguments);
        EXPECT_EQ(run.exitCode, 0) << c.name << ": " << run.err.toStdString();
        EXPECT_EQ(run.out.toStdString(), c.answer.toStdString()) << c.name;
    }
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
