#pragma once

#include "comments/CommentImport.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace bw {

// What an export of descriptions to descript.ion files did.
struct DescriptIonExportResult {
    qsizetype files = 0; // descript.ion files written
    qsizetype entries = 0;
    // Descriptions that a descript.ion line cannot hold so that it reads back the same (see
    // descriptIonCanHold); they are left out and named here.
    QStringList cannotHold;
    QStringList failures; // files that could not be read or written, with the reason
    // Lines that another program changed since Blurbwise wrote them: kept, unless forced.
    std::vector<CommentConflict> changedElsewhere;
};

// Writes, for each folder at or below `folder` that holds described entries, a descript.ion with
// their descriptions, merged into the folder's existing one (its other entries, and other
// programs' data after 0x04, are kept). Each file is replaced atomically; a folder whose file
// cannot be written is a failure and the export goes on with the next. A line of a described entry
// that another program changed (it holds neither the description nor what Blurbwise last wrote
// there) is kept and listed, unless `force`.
DescriptIonExportResult exportDescriptIon(const QString& folder, bool force = false);

struct DescriptIonImportResult {
    qsizetype files = 0; // descript.ion and files.bbs files read
    qsizetype added = 0;
    qsizetype changed = 0;
    qsizetype unchanged = 0;
    qsizetype unreadableFolders = 0;
    // Entries whose name no entry of their folder has (or two that differ from it only in letter
    // case): not stored. As path texts.
    QStringList namingNoEntry;
    // Names that two descript.ion files of one folder describe differently; both texts were kept.
    QStringList conflicts;
    QStringList failures;
    // Described paths whose line holds another text (and not Blurbwise's own earlier one), in the
    // order found: `prefer` decided them.
    std::vector<CommentConflict> differences;
    MirrorReport overwritten; // PreferText::Store: the copies that got the description
};

// Reads every descript.ion and files.bbs (their names in any letter case) at or below `folder`
// and merges their entries as descriptions of the paths they name. A name is the entry of the file
// of that exact name; when there is none, the one file whose name differs only in letter case;
// otherwise it names nothing and is not stored. A new path gets today's date; a described path
// gets the text and keeps its date. In a folder with both files, descript.ion has the last word;
// with two descript.ion files (DESCRIPT.ION and descript.ion), both are read, and a name that
// they describe differently gets both texts, one under the other. A file that holds no text is
// named and skipped whole. One transaction. A described path whose line holds another text is a
// difference: PreferText::Copy takes the line's text, PreferText::Store writes the description over
// the line (and the path's other copies) once the transaction is the outermost one and committed,
// and without a preference both stay and the difference waits in the Changed Elsewhere list.
DescriptIonImportResult importDescriptIon(const QString& folder, PreferText prefer = PreferText::Neither);

// What the window says of an import: the counts, and each conflict with its path and both texts.
QString descriptIonImportSummary(const DescriptIonImportResult& result);

// What a bounded look at the descript.ion and files.bbs files of a folder tree found.
struct DescriptIonNotesSeen {
    qsizetype files = 0;
    // Lines that importDescriptIon would add or change, or keep as a difference: a text for a path
    // that has no description, or another one that is not what Blurbwise last wrote there.
    qsizetype unknown = 0;
    // The walk saw every folder (it stops after `maxFolders`).
    bool complete = true;
    // Where the files are, how large and when they were changed: the same whenever they are.
    QByteArray filesSignature;
};

// Looks, without writing, at the files that importDescriptIon(root) would read, with the paths it
// would give their lines, against the open store (rsDescriptions). At most `maxFolders` folders are
// walked; the files found are all read.
// `worthReading(signature)` false: the files are as when they were last looked at, and are not
// read again (files and unknown stay 0).
DescriptIonNotesSeen lookAtDescriptIonNotes(
    const QString& root, qsizetype maxFolders, const std::function<bool(const QByteArray&)>& worthReading = {});

} // namespace bw
