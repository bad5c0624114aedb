// The browser's commands for notes that come in on a drive: the offer at start and the options
// popup's Import from Drive.
#include "frmFind.h"

#include "ReportError.h"
#include "exchange/DescriptIonFolders.h"
#include "exchange/DriveNotes.h"
#include "platform/FileDialogs.h"
#include "platform/MountSource.h"
#include "platform/MountTable.h"
#include "platform/Prompter.h"
#include "store/Store.h"

#include <QFile>

namespace bw {

namespace {

const QString ImportTitle = QStringLiteral("Import from This Drive");

} // namespace

void frmFind::offerDriveNotes()
{
    try {
        std::shared_ptr<const MountTable> mounts = MountSource::current().table();
        if (!mounts || storeWriteProblem())
            return;
        const QString cache = driveNotesPathOf(DatabasePath);
        std::vector<DriveNotes> untold;
        for (DriveNotes& drive : drivesWithUnknownNotes(*mounts, cache, DriveNotesMaxFolders))
            if (!drive.told)
                untold.push_back(std::move(drive));
        // Said once, whatever the answer: the same files do not ask again.
        markDriveNotesTold(cache, untold);
        for (const DriveNotes& drive : untold) {
            const int answer = Prompter::current().msgBox(driveNotesText(drive)
                    + QStringLiteral(".\r\rImport from this drive now? Where a note differs from the description "
                                     "stored here, both texts are kept and wait in Changed Elsewhere."),
                Prompter::YesNo | Prompter::IconQuestion, ImportTitle);
            if (answer == Prompter::Yes)
                importDriveNotes(QFile::decodeName(drive.mountPoint));
        }
    } catch (...) {
        ReportError();
    }
}

void frmFind::mnuOptionsImportDrive_Click()
{
    try {
        const QString folder = FileDialogs::current().getExistingFolder(ImportTitle, this);
        if (!folder.isEmpty())
            importDriveNotes(folder);
    } catch (...) {
        ReportError();
    }
}

void frmFind::importDriveNotes(const QString& folder)
{
    try {
        const DescriptIonImportResult result = importDescriptIon(folder, PreferText::Neither);
        Prompter::current().msgBox(
            descriptIonImportSummary(result), Prompter::OkOnly | Prompter::IconInformation, ImportTitle);
    } catch (...) {
        ReportError();
    }
}

} // namespace bw
