// The browser's CSV commands: the export and import entries of the options popup, and the file
// dialog they share.
#include "frmFind.h"

#include "ReportError.h"
#include "exchange/CsvFileDialog.h"
#include "exchange/CsvImport.h"
#include "exchange/CsvWriter.h"
#include "platform/WaitCursor.h"
#include "store/StoredDate.h"
#include "text/CaseKey.h"
#include "text/DateText.h"
#include "widgets/ListView.h"

#include <QHash>

namespace bw {

namespace {

// Brings the list up to date with the imported records, as a FindItem and then either new cells
// or an added row for each record would, but with one hash lookup a record: FindItem scans the
// list, which for 100,000 records into a list of as many would take hours.
//
// Sorting is off while the rows change, so that every row keeps its place; when the import ends
// (or fails) a sorted list sorts once and every row, the added ones too, stands where its sort
// wants it.
class ListUpdate {
public:
    explicit ListUpdate(ListView& list)
        : m_list(list)
        , m_sorted(list.sorted())
    {
        if (m_sorted)
            m_list.setSorted(false);
        m_placeOf.reserve(m_list.count());
        // From the last row up, so that the first of equal texts wins, as with FindItem.
        for (qsizetype i = m_list.count(); i >= 1; --i)
            m_placeOf.insert(caseBlindKey(m_list.text(i)), i);
    }
    ~ListUpdate()
    {
        if (m_sorted)
            m_list.setSort(true, m_list.sortKey(), m_list.sortOrder());
    }
    ListUpdate(const ListUpdate&) = delete;
    ListUpdate& operator=(const ListUpdate&) = delete;

    void merge(const std::vector<ImportedDescription>& batch)
    {
        const qsizetype listed = m_list.count();
        std::vector<ListRow> added;
        for (const ImportedDescription& d : batch) {
            const QString date = storedDateText(d.storedDate);
            const QString key = caseBlindKey(d.key);
            auto found = m_placeOf.constFind(key);
            if (found == m_placeOf.constEnd()) {
                m_placeOf.insert(key, listed + qsizetype(added.size()) + 1);
                added.push_back({{d.key, d.description, date}, {}, {}});
            } else if (*found > listed) {
                added[size_t(*found - listed - 1)] = ListRow{{d.key, d.description, date}};
            } else {
                m_list.setSubItem(*found, 1, d.description);
                m_list.setSubItem(*found, 2, date);
            }
        }
        m_list.addRows(std::move(added));
    }

private:
    ListView& m_list;
    bool m_sorted;
    QHash<QString, qsizetype> m_placeOf;
};

} // namespace

void frmFind::setUpCsvDialog()
{
    CsvDialog = makeCsvDialog(this);
    MaxFileNameLength = InitialMaxFileNameLength;
}

void frmFind::mnuOptionsImport_Click()
{
    try {
        const QString path
            = showCsvDialog(CsvDialogKind::Open, QStringLiteral("Import Descriptions"), CsvDialog, MaxFileNameLength);
        if (path.isEmpty())
            return;
        Hourglass hourglass;
        ListUpdate list(*lstFound);
        importDescriptions(path, [&](const std::vector<ImportedDescription>& batch) { list.merge(batch); });
    } catch (...) {
        ReportError();
        return;
    }
    setCountCaption();
}

void frmFind::mnuOptionsExport_Click()
{
    try {
        std::vector<CsvRecord> rows;
        auto collect = [&](qsizetype i) {
            rows.push_back({lstFound->text(i), lstFound->subItem(i, 1), lstFound->subItem(i, 2)});
        };
        for (qsizetype i : lstFound->selectedRows())
            collect(i);
        QString title = QStringLiteral("Export Selected Descriptions");
        if (rows.empty()) {
            title = QStringLiteral("Export All Descriptions");
            rows.reserve(size_t(lstFound->count()));
            for (qsizetype i = 1; i <= lstFound->count(); ++i)
                collect(i);
        }
        const QString path = showCsvDialog(CsvDialogKind::Save, title, CsvDialog, MaxFileNameLength);
        if (path.isEmpty())
            return;
        Hourglass hourglass;
        writeCsvFile(path, rows);
    } catch (...) {
        ReportError();
    }
}

} // namespace bw
