#pragma once

#include "exchange/CsvImport.h"

#include <QHash>
#include <QString>

#include <vector>

namespace bw {

class ListView;

// Brings the list up to date with the imported records, as a FindItem and then either new cells
// or an added row for each record would, but with one hash lookup a record: FindItem scans the
// list, which for 100,000 records into a list of as many would take hours. Both imports of the
// browser use it: the CSV file's and the files' comments'.
//
// Sorting is off while the rows change, so that every row keeps its place; when the import ends
// (or fails) a sorted list sorts once and every row, the added ones too, stands where its sort
// wants it.
class ListUpdate {
public:
    explicit ListUpdate(ListView& list);
    ~ListUpdate();
    ListUpdate(const ListUpdate&) = delete;
    ListUpdate& operator=(const ListUpdate&) = delete;

    void merge(const std::vector<ImportedDescription>& batch);

private:
    ListView& m_list;
    bool m_sorted;
    QHash<QString, qsizetype> m_placeOf;
};

} // namespace bw
