#include "DesktopShellOpener.h"
#include "support/FixtureTree.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>

using namespace bw;

namespace {

// A desktop entry, made the default for plain text in the test's own XDG folders, whose program
// writes down the arguments it was given.
class DesktopShellOpenerTest : public ::testing::Test {
protected:
    void TearDown() override { bw::test::emptyFolderByBytes(QFile::encodeName(m_dir.path())); }
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_record = m_dir.path() + "/arguments";
        const QString script = m_dir.path() + "/editor";
        write(script,
            "#!/bin/sh\nprintf '%s\\n' \"$#\" > \"" + m_record.toUtf8()
                + ".tmp\"\n"
                  "printf '%s' \"$1\" >> \""
                + m_record.toUtf8()
                + ".tmp\"\n"
                  "mv \""
                + m_record.toUtf8() + ".tmp\" \"" + m_record.toUtf8() + "\"\n");
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString apps = qEnvironmentVariable("XDG_DATA_HOME") + "/applications";
        QDir().mkpath(apps);
        write(apps + "/bw-test-editor.desktop",
            "[Desktop Entry]\nType=Application\nName=Test editor\nExec=" + script.toUtf8()
                + " %f\nMimeType=text/plain;\n");
        QDir().mkpath(qEnvironmentVariable("XDG_CONFIG_HOME"));
        write(qEnvironmentVariable("XDG_CONFIG_HOME") + "/mimeapps.list",
            "[Default Applications]\ntext/plain=bw-test-editor.desktop\n");
    }
    static void write(const QString& path, const QByteArray& bytes) { write(QFile::encodeName(path), bytes); }
    // By bytes: QString cannot hold a name that is not UTF-8.
    static void write(const QByteArray& path, const QByteArray& bytes)
    {
        FILE* f = std::fopen(path.constData(), "wb");
        ASSERT_NE(f, nullptr) << path.toStdString();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), f);
        std::fclose(f);
    }
    // The arguments the editor was started with: their count, then the first.
    QByteArray recorded() const
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(m_record); }, 10000));
        QFile f(m_record);
        f.open(QIODevice::ReadOnly);
        const QByteArray bytes = f.readAll();
        QFile::remove(m_record);
        return bytes;
    }
    QTemporaryDir m_dir;
    QString m_record;
};

TEST_F(DesktopShellOpenerTest, AnswersWithTheClassicCodes)
{
    DesktopShellOpener opener;
    const QByteArray folder = QFile::encodeName(m_dir.path());
    // A name with blanks, a quote and a byte that is not UTF-8 reaches the program as it is.
    const QByteArray text = folder + "/my 'notes' \xe9.txt";
    write(text, "plain words\n");
    EXPECT_EQ(opener.open(text), ShellOpener::Started);
    EXPECT_EQ(recorded(), "1\n" + text);

    const QByteArray blob = folder + "/data.bin";
    write(blob, QByteArray("\x00\x01\x02\xff\xfe", 5));
    struct Case {
        QByteArray path;
        int code;
    } cases[] = {
        {folder + "/gone.txt", ShellOpener::FileNotFound},
        {folder + "/gone/gone.txt", ShellOpener::PathNotFound},
        {blob, ShellOpener::NoAssociation},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(opener.open(c.path), c.code);
    }
}

TEST_F(DesktopShellOpenerTest, TextEditorGetsThePathAsOneArgument)
{
    DesktopShellOpener opener;
    const QByteArray file = QFile::encodeName(m_dir.path()) + "/a b; rm -rf x.csv";
    write(file, "a,b\n");
    EXPECT_TRUE(opener.openInTextEditor(file));
    EXPECT_EQ(recorded(), "1\n" + file);
}

} // namespace
