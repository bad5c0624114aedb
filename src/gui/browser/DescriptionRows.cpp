#include "DescriptionRows.h"

#include "store/PatternQuery.h"
#include "store/StoredDate.h"
#include "widgets/RowStore.h"

#include <QLocale>

namespace bw {

void writeDescriptionCells(
    RowStore::Writer& cells, QByteArrayView key, QByteArrayView description, std::optional<QByteArrayView> dateCreated)
{
    // The date first: a date that is none throws before any cell is written.
    DateFields date;
    const bool stored = dateCreated && storedDateFields(*dateCreated, date);
    QString text;
    if (!stored)
        appendStoredDateText(text, dateCreated, QLocale());
    cells.text(key);
    cells.text(description);
    if (stored)
        cells.date(date);
    else
        cells.text(QStringView(text));
}

void readDescriptionRows(Database& db, const QString& pattern, RowBatch& rows)
{
    const QLocale locale;
    PatternQuery query(db, pattern, PatternQuery::Texts::Without);
    while (query.next()) {
        // Only the stored form is quick to check; another text is read as a date, which throws
        // for one that is none, as showing it would.
        const std::optional<QByteArrayView> stored = query.dateCreated();
        if (DateFields date; stored && !storedDateFields(*stored, date)) {
            QString text;
            appendStoredDateText(text, stored, locale);
        }
        rows.beginSourced(query.record()).text(query.fileName());
        rows.add();
    }
}

} // namespace bw
