/*
 * Closes the store, compacts its file and opens it again. A failed compaction is reported and
 * still leads to the reopening; a failed reopening ends the program.
 */
#include "CompactStore.h"

#include "ReportError.h"
#include "platform/ProgramEnd.h"
#include "platform/Prompter.h"
#include "platform/WaitCursor.h"
#include "store/Store.h"

namespace bw {

void CompactStore(const RunAside& runAside)
{
    WaitCursor& cursor = WaitCursor::current();
    cursor.setWaiting(true);
    CloseStore();
    bool compacted = false;
    try {
        const QString path = DatabasePath;
        if (runAside)
            runAside([&path] { compactStoreFile(path); });
        else
            compactStoreFile(path);
        // Reached only when nothing was thrown, here or through runAside, so the success message
        // cannot follow an error.
        compacted = true;
    } catch (...) {
        cursor.setWaiting(false);
        ReportError();
    }
    // Whether or not it compacted, the program goes on only with its store open again.
    try {
        OpenStore();
    } catch (...) {
        cursor.setWaiting(false);
        ReportError();
        endProgram(1);
    }
    // The hourglass ends before the message box waits for the user.
    cursor.setWaiting(false);
    if (compacted)
        Prompter::current().msgBox(QStringLiteral("Description database compacted successfully!"),
            Prompter::OkOnly | Prompter::IconInformation, QStringLiteral("Compact Successful!"));
}

} // namespace bw
