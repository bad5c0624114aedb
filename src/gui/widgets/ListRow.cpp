#include "ListRow.h"

#include "text/Utf8.h"

#include <type_traits>

namespace bw {

ListRow::ListRow(const Cells& cells, QByteArray rawName, QVariant userValue)
    : rawName(std::move(rawName))
    , userValue(std::move(userValue))
{
    qsizetype size = 0;
    for (QAnyStringView c : cells.texts)
        size += c.size() + 1;
    m_text.reserve(size);
    for (QAnyStringView c : cells.texts) {
        c.visit([this](auto text) {
            if constexpr (std::is_same_v<decltype(text), QUtf8StringView>)
                appendUtf8Cell(QByteArrayView(text.data(), text.size()));
            else {
                m_text.append(text);
                endCell();
            }
        });
    }
}

ListRow ListRow::fromCells(const QStringList& cells)
{
    ListRow row;
    qsizetype size = 0;
    for (const QString& c : cells)
        size += c.size();
    row.reserve(size);
    for (const QString& c : cells)
        row.appendCell(c);
    return row;
}

QStringView ListRow::cell(int column) const
{
    if (column < 0 || column >= m_ends.size())
        return {};
    const int start = column == 0 ? 0 : m_ends[column - 1];
    return QStringView(m_text).sliced(start, m_ends[column] - start);
}

void ListRow::setCell(int column, const QString& text)
{
    while (m_ends.size() <= column)
        endCell();
    const int start = column == 0 ? 0 : m_ends[column - 1];
    const int length = m_ends[column] - start;
    m_text.replace(start, length, text);
    const int shift = int(text.size()) - length;
    for (qsizetype k = column; k < m_ends.size(); ++k)
        m_ends[k] += shift;
}

void ListRow::appendCell(QStringView text)
{
    m_text.append(text);
    endCell();
}

void ListRow::appendUtf8Cell(QByteArrayView utf8)
{
    utf8::appendTo(m_text, utf8);
    endCell();
}

} // namespace bw
