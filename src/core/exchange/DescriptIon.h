#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>
#include <vector>

namespace bw {

// The descript.ion file that file commanders keep in a folder, one line per entry: the name
// (in double quotes when it holds a blank), blanks, then the description. files.bbs files have
// the same lines.
//
// Reading takes UTF-8 with or without a byte-order mark, UTF-16 with one, and otherwise
// Windows-1252. Lines end at LF, CR LF or a lone CR; a byte-order mark that is not the file's
// first (two files joined) is dropped. A line that starts with a blank continues the previous entry on a new line. A
// line that ends in the bytes 0x04 0xC2 holds its line breaks as "\n" escapes (and a backslash
// as "\\"); in other lines a no-break space, which some commanders write for a line break, is
// read as one. Bytes after any other 0x04 belong to another program and are kept.
//
// Writing gives UTF-8 with a byte-order mark and CR LF line ends. A text with a line break (or a
// no-break space, which would otherwise read back as one) is written in the 0x04 0xC2 form.
struct DescriptIonEntry {
    QString name;
    QString text;
    // What another program keeps after the line's 0x04 byte, as bytes, without that 0x04.
    std::optional<QByteArray> foreign;
};

inline constexpr const char* DescriptIonFileName = "descript.ion";
inline constexpr const char* FilesBbsFileName = "files.bbs";

std::vector<DescriptIonEntry> readDescriptIon(QByteArrayView bytes);
// Whether the bytes are a text file at all. Random bytes or a binary file put in the file's place
// (control bytes such as NUL throughout) are not, and read as lines would give descriptions keyed
// by garbage.
bool descriptIonHoldsText(QByteArrayView bytes);
QByteArray writeDescriptIon(const std::vector<DescriptIonEntry>& entries);

// How a file was written, so that a change keeps its form: its encoding, as reading found it, and
// the line end of its first line (CR LF for a file without one).
struct DescriptIonForm {
    enum class Encoding { Utf8WithBom, Utf8, Utf16LE, Utf16BE, Cp1252 };
    Encoding encoding = Encoding::Utf8WithBom;
    QByteArray lineEnd = "\r\n";
};
DescriptIonForm descriptIonFormOf(QByteArrayView bytes);
// The entries in that form, or nothing when its encoding cannot hold one of their texts.
std::optional<QByteArray> writeDescriptIon(const std::vector<DescriptIonEntry>& entries, const DescriptIonForm& form);

// Whether an entry can be written so that it reads back the same: a name that is not empty,
// holds no line break, no byte-order mark and no double quote followed by a blank; a text that is not empty and
// holds no 0x04 character.
bool descriptIonCanHold(const QString& name, const QString& text);

// A description to be written as the line of a folder's entry of that name.
struct DescriptIonText {
    QString name;
    QString text;
};

} // namespace bw
