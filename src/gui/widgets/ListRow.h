#pragma once

#include <QAnyStringView>
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>
#include <QVariant>

#include <initializer_list>

namespace bw {

// One row of a ListView: its cell texts (the row's text first, then the sub-items), and, for the
// finder, the entry's raw name in bytes beside the text shown, and a value of the caller's own.
// The cells stand end to end in one string: a fill of 100,000 rows then makes, and later frees,
// one block of text a row rather than one for each cell and one for the list of them.
class ListRow {
public:
    // The texts of a new row's cells, of any kind of string. Not itself an initializer list, so
    // that ListRow{{"a", "b"}} means two cells and never one text made of two pointers.
    struct Cells {
        Cells(std::initializer_list<QAnyStringView> cells)
            : texts(cells)
        {
        }
        QVarLengthArray<QAnyStringView, 4> texts;
    };

    ListRow() = default;
    ListRow(const Cells& cells, QByteArray rawName = {}, QVariant userValue = {});
    static ListRow fromCells(const QStringList& cells);

    qsizetype cellCount() const { return m_ends.size(); }
    // The cell's text, valid until the row changes; empty past the last cell.
    QStringView cell(int column) const;
    void setCell(int column, const QString& text);

    // Building a row cell by cell: room for `size` UTF-16 units in all first, so that the row's
    // text takes one block; then each cell appended, or written to the end of text() and closed
    // with endCell().
    void reserve(qsizetype size) { m_text.reserve(size); }
    void appendCell(QStringView text);
    // Decodes UTF-8 straight into the row's text, as QString::fromUtf8 would.
    void appendUtf8Cell(QByteArrayView utf8);
    QString& text() { return m_text; }
    void endCell() { m_ends.append(int(m_text.size())); }

    QByteArray rawName;
    QVariant userValue;

private:
    QString m_text;
    QVarLengthArray<int, 4> m_ends; // where each cell ends in m_text
};

} // namespace bw
