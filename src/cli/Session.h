#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace bw::cli {

// The store that one run of blurb works on, picked as the program picks it: --store FILE when
// given, else Blurbase.mdb in BLURBWISE_HOME, the program folder or the per-user data folder.
// Opening sets the process-wide handles of the store (dbDescriptions, rsDescriptions).
class Session {
public:
    explicit Session(std::optional<QString> storeOption);
    ~Session();

    // The store's path; composing it creates nothing.
    const QString& storePath();
    // Opens the store to read. A missing default store holds nothing and gives false; a missing
    // store named by --store is an error (it is most likely mistyped).
    bool openForReading();
    // Opens the store to write, creating it first when it does not exist. While sync is on
    // (FolderSync.h), the other machines' changes are taken in first, unless `sync` is false.
    void openForWriting(bool sync = true);
    // After a command that opened the store to write: its changes go to the sync folder.
    void finishWriting();

private:
    void syncQuietly();
    std::optional<QString> m_storeOption;
    QString m_path;
    bool m_syncs = false;
    QString m_syncFolder; // while m_syncs: read once a run
};

} // namespace bw::cli
