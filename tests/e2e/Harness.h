#pragma once

#include "support/StoreFixture.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace bw::test {

// One run of blurbwise_scripted (tests/e2e/driver): its exit, and the boxes it showed, one line
// each as the driver logs them ("msgBox<TAB>title<TAB>text", "\r" written as \r).
struct DriverRun {
    int exitCode = -1;
    QProcess::ExitStatus exitStatus = QProcess::NormalExit;
    QStringList boxes;
    QString output; // stdout and stderr, for failure messages
    bool showedError() const;
};

// Starts the driver in its own process with the store in storeFolder (BLURBWISE_HOME) and the
// boxes answered by `script` ("answer 6", "type some text").
class Driver {
public:
    Driver(const QString& storeFolder, const QStringList& arguments, const QStringList& script);
    ~Driver();
    // Stops after the Nth write into the store file; must come before start().
    void freezeAtStoreWrite(int n) { m_freezeAt = n; }
    // `wrapper` runs the driver as its last argument list (for example in a mount namespace).
    void start(const QStringList& wrapper = {});
    // Waits for the frozen point, then kills the process with SIGKILL. False if it ended first.
    // What the process printed until then is kept in printed().
    bool killWhenFrozen();
    const QByteArray& printed() const { return m_printed; }
    DriverRun finish();
    qint64 pid() const { return m_process.processId(); }

private:
    QTemporaryDir m_dir;
    QString m_storeFolder;
    QStringList m_arguments;
    int m_freezeAt = 0;
    QProcess m_process;
    QByteArray m_printed;
};

// Runs the driver to its end.
DriverRun runDriver(const QString& storeFolder, const QStringList& arguments, const QStringList& script,
    const QStringList& wrapper = {});

// A store made by the program's own CreateStore at folder/Blurbase.mdb, holding `rows`, written in
// one transaction past the program's code. Returns the store's path.
QString makeStore(const QString& folder, const std::vector<Row>& rows);
// Rows "/data/file N" with a description that names N, for N in [0, count).
std::vector<Row> numberedRows(int count);
// PRAGMA integrity_check of the file, through a connection of its own.
QString integrityCheck(const QString& storePath);
// The first column of every row of a query on the store, one line each.
QString queryLines(const QString& storePath, const char* sql);
// Runs SQL on the store through a connection of its own.
void execOnStore(const QString& storePath, const char* sql);

// The describe-mode boxes for a new description of a path: the text to type, then "No" to the
// question about copies elsewhere, so the record is keyed by the path.
QStringList createScript(const QString& text);

} // namespace bw::test
