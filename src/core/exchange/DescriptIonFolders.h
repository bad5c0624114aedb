#pragma once

#include <QString>
#include <QStringList>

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
};

// Writes, for each folder at or below `folder` that holds described entries, a descript.ion with
// their descriptions, merged into the folder's existing one (its other entries, and other
// programs' data after 0x04, are kept). Each file is replaced atomically; a folder whose file
// cannot be written is a failure and the export goes on with the next.
DescriptIonExportResult exportDescriptIon(const QString& folder);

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
};

// Reads every descript.ion and files.bbs (their names in any letter case) at or below `folder`
// and merges their entries as descriptions of the paths they name. A name is the entry of the file
// of that exact name; when there is none, the one file whose name differs only in letter case;
// otherwise it names nothing and is not stored. A new path gets today's date; a described path
// gets the text and keeps its date. In a folder with both files, descript.ion has the last word;
// with two descript.ion files (DESCRIPT.ION and descript.ion), both are read, and a name that
// they describe differently gets both texts, one under the other. A file that holds no text is
// named and skipped whole. One transaction.
DescriptIonImportResult importDescriptIon(const QString& folder);

} // namespace bw
