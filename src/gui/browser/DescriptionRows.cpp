#include "DescriptionRows.h"

#include "store/PatternQuery.h"
#include "store/StoredDate.h"
#include "widgets/RowStore.h"

#include <QLocale>

namespace bw {

void readDescriptionRows(Database& db, const QString& pattern, RowBatch& rows)
{
    const QLocale locale;
    PatternQuery query(db, pattern);
    while (query.next()) {
        RowStore::Writer& row = rows.begin();
        row.text(query.fileName());
        row.text(query.description());
        const std::optional<QByteArrayView> stored = query.dateCreated();
        if (DateFields date; stored && storedDateFields(*stored, date)) {
            row.date(date);
        } else {
            QString text;
            appendStoredDateText(text, stored, locale);
            row.text(QStringView(text));
        }
        rows.add();
    }
}

} // namespace bw
