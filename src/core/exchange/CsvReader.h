#pragma once

#include "CsvRecord.h"

#include <QByteArray>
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
//
// A reader of bytes or text holds them whole. A reader of an open file reads it in pieces as the
// records are taken, and holds only the piece that the current record lies in, so that a file of
// any size costs the memory of a few of its records.
class CsvReader {
public:
    explicit CsvReader(QByteArrayView bytes);
    explicit CsvReader(QString text);
    // Reads the file open on `fd`, which the reader then owns and closes, `pieceBytes` at a time;
    // `name` names it in errors.
    static constexpr qsizetype DefaultPieceBytes = qsizetype(1) << 20;
    static CsvReader ofFile(int fd, const QString& name, qsizetype pieceBytes = DefaultPieceBytes);
    ~CsvReader();
    CsvReader(CsvReader&& other) noexcept;
    CsvReader& operator=(CsvReader&&) = delete;
    CsvReader(const CsvReader&) = delete;
    CsvReader& operator=(const CsvReader&) = delete;

    struct Record {
        CsvRecord fields; // the first three fields; missing ones are empty
        int fieldCount = 0;
        qsizetype offset = 0; // where the record starts in the whole decoded text
        int line = 0; // the 1-based line it starts on
        // Exactly three fields, none empty: the only records that the import merges.
        bool complete() const;
    };

    // Reads the next record; false when the text has none left. Throws AppError when the file
    // cannot be read.
    bool next(Record& record);
    // Starts again at the first record (a file is read again from its start).
    void rewind();

    // How far the reading has come, for a progress: the bytes taken so far of the file since the
    // last rewind (a piece ahead of the records) and of the whole; for a reader of bytes or text,
    // both are its size in characters once it is read.
    qint64 bytesTaken() const { return m_fd >= 0 ? m_taken : m_text.size(); }
    qint64 totalBytes() const;

    // For a reader of bytes or text: the decoded text, and the 1-based line at an offset of it.
    const QString& text() const { return m_text; }
    int lineAt(qsizetype offset) const;

    // The file's bytes as text, without a byte-order mark: each line UTF-8, else Windows-1252.
    static QString decode(QByteArrayView bytes);

private:
    CsvReader() = default;
    void readField(QString& out);
    // Reads the next piece of the file onto the text, dropping what lies before `keepFrom`.
    // False at the end of the file.
    bool readMore(qsizetype keepFrom);
    bool atEnd(qsizetype pos);
    void countLinesTo(qsizetype pos);

    QString m_text;
    qsizetype m_pos = 0;
    // Where m_text starts in the whole decoded text, and the line there.
    qsizetype m_base = 0;
    // How far lines are counted, and the line at that point.
    qsizetype m_countedTo = 0;
    int m_line = 1;
    // A file being read: its descriptor, the bytes read past the last line end, and whether it is
    // read to its end. A reader of bytes or text is at its end from the start.
    int m_fd = -1;
    QString m_name;
    qsizetype m_pieceBytes = DefaultPieceBytes;
    QByteArray m_pending;
    bool m_eof = true;
    bool m_atStart = true;
    qint64 m_taken = 0;
    // Set when a record's reading looked at the end of the text while more of the file is to come:
    // the record is read again once more is there.
    bool m_short = false;
};

} // namespace bw
