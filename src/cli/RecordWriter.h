#pragma once

#include "Output.h"

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

namespace bw::cli {

// How records are printed.
enum class Format {
    Plain, // fields joined by a tab, one record a line; \n, \r, \t and \ escaped as \n, \r, \t, \\.
    Nul, // the same fields unescaped, each record ended by NUL instead of a line break
    Json, // one JSON object a line, the raw texts
};

// Writes records of named fields in one of the formats. Texts arrive as the store's UTF-8; paths
// as bytes. In JSON a byte that is not part of valid UTF-8 is written as \udcXX (XX the byte),
// the convention of Python's surrogateescape, so that such names come back as the same bytes.
class RecordWriter {
public:
    RecordWriter(Output& out, Format format)
        : m_out(out)
        , m_format(format)
    {
    }

    void begin();
    void field(const char* name, QByteArrayView bytes);
    void nullField(const char* name); // a missing value: JSON null, an empty field otherwise
    void number(const char* name, qint64 value);
    // JSON true or false; elsewhere "true" or "false".
    void boolean(const char* name, bool value);
    // Several texts of one field: a JSON array, else one field each.
    void list(const char* name, const std::vector<QByteArray>& items);
    void end();

    Format format() const { return m_format; }

private:
    void separate(const char* name);
    Output& m_out;
    Format m_format;
    bool m_first = true;
};

// Appends bytes to out as the inside of a JSON string.
void appendJsonString(QByteArray& out, QByteArrayView bytes);
// Appends bytes with \n, \r, \t and \ escaped.
void appendEscaped(QByteArray& out, QByteArrayView bytes);

} // namespace bw::cli
