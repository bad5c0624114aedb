// The browser's command for the desktop's file comments: the options popup's Import File Comments.
#include "frmFind.h"

#include "ReportError.h"
#include "browser/ListUpdate.h"
#include "browser/frmImportComments.h"
#include "platform/FileDialogs.h"
#include "platform/Prompter.h"

namespace bw {

void frmFind::mnuOptionsImportComments_Click()
{
    try {
        const QString title = QStringLiteral("Import File Comments");
        const QString folder = FileDialogs::current().getExistingFolder(title, this);
        if (folder.isEmpty())
            return;
        frmImportComments progress(this);
        const CommentImportResult result = progress.run(folder);
        ListUpdate(*lstFound).merge(result.addedRecords);
        setCountCaption();
        Prompter::current().msgBox(commentImportSummary(result), Prompter::OkOnly | Prompter::IconInformation, title);
    } catch (...) {
        ReportError();
    }
}

} // namespace bw
