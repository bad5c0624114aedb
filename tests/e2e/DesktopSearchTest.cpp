// The desktop's search as GNOME Shell and KRunner ask it: the service's search provider and runner
// on a private bus, asked with gdbus about a real store, opening real files through the desktop's
// own associations, which the test points at a program that writes down what it was given.
#include "Harness.h"
#include "PrivateBus.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

using namespace bw::test;

namespace {

const QString Name = "org.blurbwise.Notes";
const QString ProviderPath = "/org/blurbwise/Notes/SearchProvider";
const QString Provider = "org.gnome.Shell.SearchProvider2.";
const QString RunnerPath = "/org/blurbwise/Notes/Runner";
const QString Runner = "org.kde.krunner1.";

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

class DesktopSearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        const QString root = m_dir.path();
        m_report = root + "/files/report.txt";
        m_garden = root + "/files/garden notes.txt";
        writeFile(m_report, "figures\n");
        writeFile(m_garden, "roses\n");
        QDir().mkpath(root + "/store");
        makeStore(root + "/store",
            {{m_report, "quarterly figures", "2024-01-02 00:00:00"},
                {m_garden, "figures of the roses", "2024-01-02 00:00:00"},
                {"report.txt", "name-wide, no path to open", "2024-01-02 00:00:00"}});
        qputenv("BLURBWISE_HOME", QFile::encodeName(root + "/store"));

        // The default application for plain text, and the program's browser, both recorders.
        const QString apps = qEnvironmentVariable("XDG_DATA_HOME") + "/applications";
        writeFile(apps + "/bw-search-editor.desktop",
            "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + recorder("opened").toUtf8()
                + " %f\nMimeType=text/plain;\n");
        writeFile(qEnvironmentVariable("XDG_CONFIG_HOME") + "/mimeapps.list",
            "[Default Applications]\ntext/plain=bw-search-editor.desktop\n");
        qputenv("BLURBWISE_PROGRAM", QFile::encodeName(recorder("browser")));
        // The system's MIME database, for the results' icons; nothing else of the system is read.
        m_dataDirs = qgetenv("XDG_DATA_DIRS");
        qputenv("XDG_DATA_DIRS", m_dataDirs + ":/usr/share");

        writeServiceFile(root + "/services", Name, {BLURBWISE_SERVICE_BIN, "--idle-ms", "20000"});
        m_bus = std::make_unique<PrivateBus>(root, QStringList{root + "/services"});
    }
    void TearDown() override
    {
        m_bus.reset();
        qunsetenv("BLURBWISE_PROGRAM");
        qputenv("XDG_DATA_DIRS", m_dataDirs);
    }
    // A program that writes its arguments, one a line, to the file `name` in the test's folder.
    QString recorder(const QString& name)
    {
        const QString record = m_dir.path() + "/" + name;
        const QString script = m_dir.path() + "/record-" + name;
        writeFile(script,
            ("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record + ".tmp'\nmv '" + record + ".tmp' '" + record + "'\n")
                .toUtf8());
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return script;
    }
    // What the recorder `name` was started with, once it has been.
    QString recorded(const QString& name)
    {
        const QString record = m_dir.path() + "/" + name;
        if (!QTest::qWaitFor([&] { return QFile::exists(record); }, 10000))
            return "(not started)";
        const QString text = QString::fromUtf8(fileBytes(record));
        QFile::remove(record);
        return text;
    }
    GdbusRun call(const QString& path, const QString& method, const QStringList& arguments)
    {
        const GdbusRun run = m_bus->call(Name, path, method, arguments);
        EXPECT_EQ(run.exitCode, 0) << method.toStdString() << ": " << run.err.toStdString();
        return run;
    }
    // A GVariant text of a list of strings.
    static QString list(const QStringList& items)
    {
        QStringList quoted;
        for (const QString& item : items)
            quoted << "'" + item + "'";
        return items.isEmpty() ? "@as []" : "[" + quoted.join(", ") + "]";
    }

    QTemporaryDir m_dir;
    QByteArray m_dataDirs;
    QString m_report;
    QString m_garden;
    std::unique_ptr<PrivateBus> m_bus;
};

TEST_F(DesktopSearchTest, ShellProviderFindsNarrowsDescribesAndOpens)
{
    struct Case {
        const char* name;
        QStringList terms;
        QString results;
    };
    const std::vector<Case> initial = {
        {"a word of both notes", {"FIGURES"},
            "([" + QStringList{"'" + m_garden + "'", "'" + m_report + "'"}.join(", ") + "],)"},
        {"a word of the name and one of the note", {"garden", "roses"}, "(['" + m_garden + "'],)"},
        {"a folder of the path is not the name", {"files"}, "(@as [],)"},
        {"nothing", {"nowhere"}, "(@as [],)"},
    };
    for (const Case& c : initial)
        EXPECT_EQ(call(ProviderPath, Provider + "GetInitialResultSet", {list(c.terms)}).out.toStdString(),
            c.results.toStdString())
            << c.name;

    // A sub-search keeps only the earlier results that still match.
    EXPECT_EQ(call(ProviderPath, Provider + "GetSubsearchResultSet",
                  {list({m_report, m_garden}), list({"figures", "quarterly"})})
                  .out,
        "(['" + m_report + "'],)");
    EXPECT_EQ(call(ProviderPath, Provider + "GetSubsearchResultSet", {list({m_garden}), list({"quarterly"})}).out,
        "(@as [],)");

    const QString metas = call(ProviderPath, Provider + "GetResultMetas", {list({m_report})}).out;
    EXPECT_EQ(metas.toStdString(),
        ("([{'description': <'quarterly figures'>, 'gicon': <'text-plain'>, 'id': <'" + m_report
            + "'>, 'name': <'report.txt'>}],)")
            .toStdString());

    call(ProviderPath, Provider + "ActivateResult", {m_report, list({"figures"}), "0"});
    EXPECT_EQ(recorded("opened"), m_report + "\n");
    call(ProviderPath, Provider + "LaunchSearch", {list({"quarterly", "figures"}), "0"});
    EXPECT_EQ(recorded("browser"), "//SEARCH\nquarterly figures\n");
}

TEST_F(DesktopSearchTest, RunnerMatchesOpensAndShowsInTheBrowser)
{
    EXPECT_EQ(call(RunnerPath, Runner + "Actions", {}).out,
        "([('browser', 'Show in Blurbwise', 'org.blurbwise.Blurbwise')],)");
    const QString url = "file://" + QString::fromLatin1(QUrl::fromLocalFile(m_garden).toEncoded().mid(7));
    EXPECT_EQ(call(RunnerPath, Runner + "Match", {"roses garden"}).out.toStdString(),
        ("([('" + m_garden
            + "', 'garden notes.txt', 'text-plain', 30, 0.5, {'subtext': <'figures of the roses'>, "
              "'urls': <['"
            + url + "']>})],)")
            .toStdString());
    // The match whose name is the query comes first in KRunner's order.
    const QString exact = call(RunnerPath, Runner + "Match", {"report.txt"}).out;
    EXPECT_NE(exact.indexOf("'text-plain', 100, 1.0"), -1) << exact.toStdString();
    EXPECT_EQ(call(RunnerPath, Runner + "Match", {"   "}).out, "(@a(sssida{sv}) [],)");

    call(RunnerPath, Runner + "Run", {m_garden, ""});
    EXPECT_EQ(recorded("opened"), m_garden + "\n");
    call(RunnerPath, Runner + "Match", {"roses garden"});
    call(RunnerPath, Runner + "Run", {m_garden, "browser"});
    EXPECT_EQ(recorded("browser"), "//SEARCH\nroses garden\n");
}

} // namespace
