#include "Commands.h"

namespace bw::cli {

namespace {

const OptionSpec NulOption{'0', "null", nullptr, "end each record with NUL instead of a line break; no escaping"};
const OptionSpec JsonOption{0, "json", nullptr, "print JSON Lines, one object a record, with the raw texts"};

std::vector<OptionSpec> withOutputOptions(std::vector<OptionSpec> options)
{
    options.push_back(NulOption);
    options.push_back(JsonOption);
    return options;
}

} // namespace

const std::vector<OptionSpec>& globalOptions()
{
    static const std::vector<OptionSpec> options{
        {0, "store", "FILE", "use the store FILE instead of the program's own"},
        {'h', "help", nullptr, "show the help of blurb, or of the command, and exit"},
        {'v', "verbose", nullptr, "list each file comment that could not be written, with the reason"},
    };
    return options;
}

const std::vector<Command>& commands()
{
    static const std::vector<Command> table{
        {"get", "PATH...", "print the description of each PATH",
            "Prints the description of each PATH, one a line, found as the describe mode finds it: the "
            "path's own description first, else the name-wide one stored under its bare file name. A PATH "
            "is made absolute against the working folder and cleaned of \".\", \"..\" and repeated or "
            "trailing slashes; symbolic links are not followed. Exits with 1 when a PATH has no "
            "description; the others are still printed.",
            withOutputOptions({
                {'l', "long", nullptr, "print PATH, a tab, then the description"},
                {0, "which", nullptr,
                    "print which record answered before the description: \"path\" or "
                    "\"name\", a tab, its key, a tab"},
                {0, "key", nullptr,
                    "take each PATH as a key exactly as stored (a bare name, a key "
                    "imported from elsewhere), without the path rules"},
            }),
            1, -1, runGet},
        {"set", "PATH [TEXT] | --each PATH... -- TEXT", "create or change the description of PATH",
            "Stores TEXT as the description of PATH: a path with no description of its own gets a new "
            "one dated today; a description that exists gets the new text and keeps its date. Without "
            "TEXT, or with TEXT \"-\", the text is read from standard input, less one final line break. "
            "A name-wide description of the same name is left alone unless --name is given. An empty "
            "text stores nothing and is an error. With --each, the last operand is TEXT and every "
            "operand before it a PATH: all of them are described in one transaction (all or nothing), "
            "each in its own description; --append adds TEXT after each one's current note, --replace "
            "OLD puts TEXT in place of OLD in each note that holds it.",
            {
                {0, "name", nullptr,
                    "key the description by the bare file name of PATH, so that it "
                    "applies to every file of that name, as the describe mode's "
                    "\"Yes\" does: a name-wide description is changed, else the path's "
                    "own description is re-keyed to the name, else a new one is made"},
                {0, "each", nullptr, "describe every PATH before the last operand, TEXT, in one transaction"},
                {0, "append", nullptr, "with --each: add TEXT after each current note, after a blank"},
                {0, "replace", "OLD", "with --each: replace OLD by TEXT in each note that holds it"},
            },
            1, -1, runSet},
        {"rm", "PATH...", "delete the description of each PATH",
            "Deletes the description stored under each PATH (all in one transaction). Exits with 1 when "
            "a PATH has none, after deleting the others.",
            {
                {0, "name", nullptr, "delete the name-wide description of the file name of PATH instead"},
                {0, "key", nullptr, "take each PATH as a key exactly as stored, without the path rules"},
            },
            1, -1, runRm},
        {"log", "PATH", "list the revisions of the description of PATH",
            "Lists every revision that the store keeps of the description of PATH, newest first, through "
            "its re-keys, also when it was deleted: the revision number, a tab, the time of the change "
            "(UTC, to the nanosecond), a tab, the id of the machine that made it, a tab, what it did "
            "(added, changed, re-keyed or deleted), a tab, the key, a tab, the description (for a "
            "deletion, the text that went). The store keeps the latest 50 revisions of each description, "
            "and a deleted one's for 90 days (blurb config revisions and deleted-days change them). Exits with 1 when "
            "PATH has no history.",
            withOutputOptions({
                {0, "name", nullptr, "the name-wide description of the file name of PATH instead"},
                {0, "key", nullptr, "take PATH as a key exactly as stored, without the path rules"},
            }),
            1, 1, runLog},
        {"restore", "PATH [REVISION]", "bring back an earlier text of PATH's description, or a deleted one",
            "Brings back revision REVISION (a number that blurb log lists) of the description of PATH, "
            "as a new revision: the description gets that text and keeps its key; a deleted description "
            "comes back under the key it had, with that text and the date it was created, and its file's "
            "comment with it while the mirror is on. Without REVISION, a deleted description comes back "
            "as it went, and one that is there gets the text it had before its last change. Exits with 1 "
            "when PATH has no such revision.",
            {
                {0, "name", nullptr, "the name-wide description of the file name of PATH instead"},
                {0, "key", nullptr, "take PATH as a key exactly as stored, without the path rules"},
            },
            1, 2, runRestore},
        {"deleted", "", "list the descriptions that were deleted and can be brought back",
            "Lists every description that was deleted and not brought back, newest first, as log prints a "
            "revision: the deletion's number, time, machine, \"deleted\", the key and the text that went. "
            "blurb restore KEY brings one back. Exits with 1 when there is none.",
            withOutputOptions({}), 0, 0, runDeleted},
        {"ls", "[FOLDER]", "list the descriptions of the entries of FOLDER",
            "Lists the descriptions whose key lies in FOLDER (the working folder when it is not given), "
            "sorted by key: key, a tab, the date stored (YYYY-MM-DD HH:MM:SS), a tab, the description. "
            "Full paths compare with their letter case, as the file system does: FOLDER and folder are "
            "two folders, as everywhere that takes a folder.",
            withOutputOptions({
                {'r', "recursive", nullptr, "list the descriptions below FOLDER's subfolders too"},
            }),
            0, 1, runLs},
        {"search", "[PATTERN]", "list the descriptions whose text matches PATTERN",
            "The browser's search: lists every description whose text contains PATTERN, exactly as "
            "typed, blanks included, in the store's order, as ls prints them. In PATTERN \"*\" stands for "
            "any run of characters, \"?\" for one character, \"#\" for one digit, \"[abc]\" and \"[a-z]\" for "
            "one character of the list, \"[!abc]\" for one not in it; letters compare without regard to "
            "case. Without PATTERN every description is listed.",
            withOutputOptions({}), 0, 1, runSearch},
        {"export", "[FILE]", "write every description to FILE as CSV",
            "Writes every description in the store to FILE, or to standard output when FILE is absent "
            "or \"-\". The CSV form is the browser's: one line a description, ended by CR LF, three "
            "fields in double quotes (a quote inside doubled), the key, the description and the date as "
            "the browser's list shows it; UTF-8 without a byte-order mark. FILE is replaced whole, and "
            "only once it is complete. "
            "With --format descript.ion the operand is a FOLDER: each folder at or below it that holds "
            "described entries gets a descript.ion file with their descriptions, as file commanders "
            "read it (UTF-8 with a byte-order mark, CR LF, a line break as \\n before the bytes 0x04 "
            "0xC2), merged into the file that is there: its other entries, and the data that another "
            "program keeps after a 0x04 byte, are kept; each file is replaced whole. "
            "With --to-comments each description keyed by a path at or below FOLDER (every one when "
            "FOLDER is not given) is written to that file's comment (the extended attribute "
            "user.xdg.comment), whatever the mirror setting says; the counts are printed, and a comment "
            "that cannot be written makes the exit status 2. A comment that another program changed "
            "since Blurbwise last wrote it is left alone and listed (\"changed\", a tab, \"comment\", the "
            "path, the description and the comment's text), and the exit status is 1; --force writes "
            "over it.",
            {
                {0, "force", nullptr,
                    "with --to-comments or --format descript.ion, write over comments and lines that another "
                    "program changed"},
                {0, "format", "FORMAT",
                    "csv (the default), jsonl: JSON Lines with the key, the "
                    "description, the date stored, the time of change (UTC nanoseconds) and the machine "
                    "it was made on, and the deletions not undone, or descript.ion"},
                {0, "to-comments", nullptr, "write the descriptions to the files' comments instead"},
            },
            0, 1, runExport},
        {"import", "FILE", "merge the descriptions of a CSV file into the store",
            "The browser's import: merges every complete record of the CSV file FILE (\"-\" for standard "
            "input) into the store. A new key adds a description; a key that is stored (a full path "
            "compared exactly, any other key without regard to letter case) gets the record's description and date and "
            "keeps its own letter "
            "case; records with an empty field are skipped. Prints how many descriptions were added and "
            "how many changed, and how many records were skipped when there were any. The first record that cannot be "
            "stored (a date that cannot be read, a text "
            "that is too long) stops the import with its line; what came before it stays merged. Every "
            "date is read before anything is written; when they do not all read in the form of your "
            "regional settings but all read in one other order (day first, or month first), they are read "
            "in that order, and the question that Blurbwise's window would ask is printed on standard "
            "error with that answer. "
            "With --format descript.ion the operand is a FOLDER: every descript.ion and files.bbs at or "
            "below it is read (UTF-8, UTF-16 with a byte-order mark, or Windows-1252) and its entries "
            "merged as the descriptions of the paths they name; a described path gets the new text and "
            "keeps its date. A line whose name no entry of its folder has is skipped and named; a file "
            "that holds no text is named and skipped whole; where DESCRIPT.ION and descript.ion both "
            "describe a name, differently, both texts are kept and the name is named. With --from-comments the operand "
            "is a FOLDER too: it is walked as the "
            "finder walks (one file system, no links followed) and every file comment found becomes "
            "the description of its path. A path whose description has another text is a conflict, "
            "unless the comment holds what Blurbwise itself wrote there last: each is printed after the "
            "counts (\"changed\", a tab, \"comment\", the path, the description and the comment's text; "
            "one JSON object each with --json). Both texts stay, and the conflict waits in 'blurb "
            "conflicts', unless --prefer decides: copy makes the comment's text the description, store "
            "writes the description over the comment.",
            {
                {0, "prefer", "copy|store",
                    "with --from-comments or --format descript.ion, which text a conflict keeps"},
                {'n', "dry-run", nullptr, "count what would be added and changed, and write nothing"},
                {0, "format", "FORMAT",
                    "csv (the default), jsonl (merged by time: a record replaces or deletes a description "
                    "only when it is newer; the counts say how many older ones were kept out, and each "
                    "key changed on both sides is printed with both texts), or descript.ion"},
                {0, "from-comments", nullptr, "import the files' comments found below FOLDER instead"},
                {0, "recursive", nullptr,
                    "with --format descript.ion or --from-comments, the folders below FOLDER too, as these "
                    "imports always read them (for a drive: blurb import --format descript.ion --recursive MOUNT)"},
                JsonOption,
            },
            1, 1, runImport},
        {"missing", "", "list the descriptions whose file or folder is missing",
            "Looks at the file or folder of every description keyed by a full path, once each and without a "
            "walk, against what identified it when its description was last written, and lists those that "
            "are missing: status, a tab, key, a tab, the date stored, a tab, the description. A file that "
            "is the same one with another size or time (changed), or another file at the same path, as an "
            "editor's save makes (replaced), keeps its description and has its identity brought up to "
            "date. A file on a file system that is not mounted (a USB drive, a network share) is offline, "
            "never missing. A removable drive or share that is mounted and whose descript.ion files hold notes that "
            "the store does not have (written on another computer) is named on standard error, with the import that "
            "takes them in. Exits with 1 when nothing is listed.",
            withOutputOptions({
                {0, "offline", nullptr, "list the offline descriptions too"},
                {'a', "all", nullptr,
                    "list every full-path description with its status: present, changed, "
                    "replaced, offline or missing"},
            }),
            0, 0, runMissing},
        {"relink", "OLD NEW | --auto", "re-key descriptions whose files moved",
            "With OLD and NEW, re-keys the description of OLD and those of every path below it to NEW, "
            "texts and dates kept, in one transaction; when one of the new keys already has a description, "
            "nothing changes and the error names it; a folder cannot move into itself. With --auto, looks for where "
            "the missing files went, "
            "one walk of folders per file system, starting next to each missing path: by inode number "
            "confirmed by file handle, size and time (certain), or by name, size and time (likely, or "
            "ambiguous when several files fit, or one file has several names); a moved folder is one re-key of "
            "everything below it. Each one is looked at again before it is applied, and left alone when its "
            "old path is there again or its new one holds another file. It "
            "prints one line for each proposal: confidence, a tab, what was done (relinked, would relink, "
            "key taken, changed, gone or proposed), a tab, the old key, a tab, the new one (every candidate, tab "
            "after tab, when ambiguous). Only certain proposals are applied, likely ones with --likely; "
            "ambiguous ones are left for relink OLD NEW. Exits with 1 when nothing was re-keyed or "
            "proposed.",
            withOutputOptions({
                {0, "auto", nullptr, "find where the missing files went and re-key the certain ones"},
                {0, "likely", nullptr, "with --auto, re-key the likely ones too"},
                {'n', "dry-run", nullptr, "say what would be re-keyed, and write nothing"},
            }),
            0, 2, runRelink},
        {"config", "KEY [VALUE]", "show or change a setting: mirror, descript.ion, revisions, deleted-days",
            "KEY is mirror or descript.ion. With on or off, turns the setting on or off; without a value, "
            "prints on or off. While mirror is on (as it is unless turned off), every description keyed by "
            "a full path that is created, changed or re-keyed is also written to the file's comment (the "
            "extended attribute user.xdg.comment, which file managers show and cp -a, mv, rsync -X and tar "
            "--xattrs carry along), and the comment that Blurbwise wrote goes when the description goes or "
            "moves. While descript.ion is on too (as it is unless turned off), the description's line in "
            "its folder's descript.ion is kept up to date the same way, where the folder holds one or its "
            "file system keeps no comments (FAT, exFAT); the file keeps its other lines, its encoding and "
            "its line ends. A comment or line that another program changed is never written over or "
            "removed: 'blurb conflicts' lists it. KEY revisions: how many of the latest revisions of "
            "each description the store keeps (50 unless changed); KEY deleted-days: for how many days a "
            "deleted description can be brought back (90 unless changed); older ones go at the next write. "
            "Without a value, each prints its number. The settings live in "
            "$XDG_CONFIG_HOME/blurbwise/blurbwise.conf.",
            {}, 1, 2, runConfig},
        {"conflicts", "[PATH...]", "list or settle the comments that another program changed",
            "Lists every copy of a description that another program changed since Blurbwise last wrote "
            "it, as the mirror, an export or an import found it: \"changed\", a tab, the copy "
            "(\"comment\", \"descript.ion\", or \"machine\" for the text of a key that blurb sync found changed "
            "here and on another machine, which lost to the newer one), the path, the description (empty "
            "when it was deleted) and the copy's text (empty for a deletion). "
            "Such a copy is never written over or removed without a choice: --keep-ours writes the "
            "description to the copy of each PATH (removes it, when the description was deleted), "
            "--take-theirs makes the copy's text the description, and --edit TEXT makes TEXT both. "
            "Exits with 1 when nothing is listed, or when a PATH has no such copy.",
            withOutputOptions({
                {0, "keep-ours", nullptr, "write the description over the copy of each PATH"},
                {0, "take-theirs", nullptr, "make the copy's text the description of each PATH"},
                {0, "edit", "TEXT", "make TEXT the description of PATH and of its copy"},
                {0, "key", nullptr, "take each PATH as a key exactly as stored (a key that another machine changed)"},
            }),
            0, -1, runConflicts},
        {"sync", "", "carry descriptions to and from other machines through a folder",
            "Sends this machine's changes since the last sync to its own log in the sync folder "
            "(changes-MACHINE.jsonl, only ever appended to), then takes in what every other machine's log "
            "there holds beyond what was read: for each key the change made last wins (the machine's id "
            "decides a tie, so that every machine ends alike), a deletion like any other change. A key "
            "changed here and on another machine since both last saw it is a conflict: the newer text "
            "stays, the other is listed by 'blurb conflicts' (copy \"machine\") until chosen, and the choice "
            "reaches every machine. Prints how many lines were sent, how many changes were taken in, how "
            "many older ones were kept out, how many conflicts another machine settled, then each "
            "conflict: \"conflict\", a tab, the key, the description now and the other text. A key below "
            "the home folder travels relative to it, and lands below the home folder of the machine that "
            "reads it; a key on a drive or share of its own travels relative to the drive (by its UUID, "
            "else its label and size) and lands wherever this machine has it mounted. A key of a place "
            "that this machine does not have now is printed as \"unmapped\" with its root, and waits: "
            "it is taken in at the first sync that finds the drive. The folder is "
            "carried by whatever the user runs (a file-sync engine, a stick, git); a folder that is not "
            "there now is no error: sync waits for it. --folder DIR sets the folder (kept in the settings) "
            "and syncs; --off turns sync off. Exits with 1 while sync is off.",
            withOutputOptions({
                {0, "folder", "DIR", "sync through DIR from now on"},
                {0, "off", nullptr, "turn sync off"},
            }),
            0, 0, runSync},
        {"where", "", "print the path of the store", "Prints the path of the store that blurb uses.", {}, 0, 0,
            runWhere},
    };
    return table;
}

const Command* findCommand(const QByteArray& name)
{
    for (const Command& command : commands())
        if (name == command.name)
            return &command;
    return nullptr;
}

} // namespace bw::cli
