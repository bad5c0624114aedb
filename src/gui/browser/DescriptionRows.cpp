#include "DescriptionRows.h"

#include "store/PatternQuery.h"
#include "store/StoredDate.h"
#include "widgets/ListRow.h"

#include <QLocale>

namespace bw {

void readDescriptionRows(Database& db, const QString& pattern, std::vector<ListRow>& rows)
{
    const QLocale locale;
    PatternQuery query(db, pattern);
    while (query.next()) {
        const QByteArrayView name = query.fileName(), description = query.description();
        ListRow row;
        row.reserve(name.size() + description.size() + DateTextRoom);
        row.appendUtf8Cell(name);
        row.appendUtf8Cell(description);
        appendStoredDateText(row.text(), query.dateCreated(), locale);
        row.endCell();
        rows.push_back(std::move(row));
    }
}

} // namespace bw
