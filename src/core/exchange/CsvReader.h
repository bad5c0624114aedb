#pragma once

#include "CsvRecord.h"

#include <QByteArrayView>
#include <QString>

namespace bw {

// Reads CSV records of descriptions. It accepts what CsvWriter writes and what the Windows-era
// program wrote, and takes any bytes without failing: it is fed files from anywhere.
//
// - The bytes are UTF-8, with or without a byte-order mark. A line that is not valid UTF-8 is
//   read as Windows-1252, the code page such files were written in; the other lines stay UTF-8.
// - A record starts at the start of a line; empty lines are skipped. A line that holds other than
//   three fields is one incomplete record, so it never shifts the records after it.
// - Blanks (spaces, tabs) before a field are skipped, and so are blanks after an unquoted field.
// - A field in double quotes holds everything up to its closing quote, commas and line breaks
//   included. "" inside it is one quote. A quote that is neither doubled nor followed by a comma,
//   a line end or the end of the file (blanks between allowed) is an ordinary character, so old
//   files with bare quotes inside fields read as before.
// - A field that the end of the file cuts short (an unclosed quote) is empty.
// Line ends are CR LF, LF or a lone CR.
class CsvReader {
public:
    explicit CsvReader(QByteArrayView bytes);
    explicit CsvReader(QString text);

    struct Record {
        CsvRecord fields; // the first three fields; missing ones are empty
        int fieldCount = 0;
        qsizetype offset = 0; // where the record starts in text()
        // Exactly three fields, none empty: the only records that the import merges.
        bool complete() const;
    };

    // Reads the next record; false when the text has none left.
    bool next(Record& record);

    // The decoded text, and the 1-based line at an offset of it (for error texts).
    const QString& text() const { return m_text; }
    int lineAt(qsizetype offset) const;

    // The file's bytes as text, without a byte-order mark: each line UTF-8, else Windows-1252.
    static QString decode(QByteArrayView bytes);

private:
    void readField(QString& out);

    QString m_text;
    qsizetype m_pos = 0;
};

} // namespace bw
