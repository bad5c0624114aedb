/*
 * Backs a two-level list of described files and of the places where a search found them again.
 * setFiles() makes one row per file; setFound() replaces the rows with one per proposal and one
 * per file that no proposal covers. An ambiguous row has its candidate places as child rows. A
 * row's tick is kept in its ticked, and m_ticked counts the ticked rows. movesToApply() gives the
 * moves with their row numbers, and takeOutcomes() takes those same numbers back with the
 * outcomes, so no sort, reset or removal may come between the two.
 */
#include "MissingFilesModel.h"

#include "search/SizeAndModifiedText.h"
#include "widgets/ListHeader.h"
#include "widgets/SortKeys.h"

#include <QCollator>

#include <algorithm>
#include <numeric>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace bw {

namespace {

// A folder shows only its time; a file shows its size, two spaces and its time. Without an
// identity the cell is empty.
QString lastSeenText(const std::optional<MissingFilesModel::Seen>& seen)
{
    if (!seen)
        return QString();
    const QString when = modifiedText(std::time_t(seen->modifiedNs / 1000000000));
    return seen->folder ? when : sizeText(seen->size) + QLatin1String("  ") + when;
}

QString confidenceText(Confidence c)
{
    QString text = QString::fromLatin1(confidenceName(c));
    // An empty text has no first letter to change, and indexing it is not allowed.
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

// Takes the elements marked gone out of v, keeping the order of the rest.
template <typename T> void eraseMarked(std::vector<T>& v, const std::vector<bool>& gone)
{
    // kept is the next place to fill. With a, b, c, d and only b marked, c moves to place 1 and d
    // to place 2, kept ends at 3 and the resize cuts off the rest. gone needs an entry for each
    // element of v.
    size_t kept = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        if (gone[i])
            continue;
        // Not onto itself: a vector moved onto itself loses what it held.
        if (kept != i)
            v[kept] = std::move(v[i]);
        ++kept;
    }
    v.resize(kept);
}

QCollator caseBlindCollator()
{
    QCollator c;
    c.setCaseSensitivity(Qt::CaseInsensitive);
    return c;
}

} // namespace

std::optional<MissingFilesModel::Seen> MissingFilesModel::seenOf(const FileIdentity* id)
{
    if (!id)
        return std::nullopt;
    return Seen{id->modifiedNs, id->size, id->folder};
}

MissingFilesModel::MissingFilesModel(Kind kind, QObject* parent)
    : QAbstractItemModel(parent)
    , m_kind(kind)
{
}

MissingFilesModel::~MissingFilesModel() = default;

// Gives the proposal only while it is on offer. A row whose found has turned to Changed still
// holds its proposed, for descriptionCount() and keysOf(), but gets null here and so loses its
// check box, its places and its part in movesToApply().
const RelinkProposal* MissingFilesModel::proposalOf(const Row& row)
{
    return row.found == Found::Proposed && row.proposed ? &row.proposed->proposal : nullptr;
}

// True only if row.proposed is set, so callers may use it then without a test of their own.
bool MissingFilesModel::isAmbiguous(const Row& row)
{
    const RelinkProposal* p = proposalOf(row);
    return p && p->confidence == Confidence::Ambiguous;
}

// The internal id tells the two levels apart. The third place under row 4 has row 2 and id 5,
// while row 4 itself has row 4 and id 0. Anything out of range gives an invalid index.
QModelIndex MissingFilesModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column >= columnCount())
        return {};
    if (!parent.isValid())
        return size_t(row) < m_rows.size() ? createIndex(row, column, quintptr(0)) : QModelIndex();
    // Only column 0 of a list row has children, and a place has none. rowCount() makes the same
    // test, and the two must agree.
    if (parent.internalId() != 0 || parent.column() != 0 || size_t(parent.row()) >= m_rows.size())
        return {};
    const Row& r = m_rows[size_t(parent.row())];
    if (!isAmbiguous(r) || row >= r.proposed->proposal.candidates.size())
        return {};
    // A place carries its row's place in the list, plus one: 0 is a row of the list itself.
    return createIndex(row, column, quintptr(parent.row()) + 1);
}

QModelIndex MissingFilesModel::parent(const QModelIndex& child) const
{
    if (!child.isValid() || child.internalId() == 0)
        return {};
    // Undoes the plus one of index(): id 5 leads back to row 4. The column is 0 because children
    // hang from that column alone.
    return createIndex(int(child.internalId() - 1), 0, quintptr(0));
}

int MissingFilesModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return int(m_rows.size());
    if (parent.internalId() != 0 || parent.column() != 0 || size_t(parent.row()) >= m_rows.size())
        return 0;
    const Row& r = m_rows[size_t(parent.row())];
    return isAmbiguous(r) ? int(r.proposed->proposal.candidates.size()) : 0;
}

// The search's columns, Found At to Note, exist only for Kind::Missing. The parent makes no
// difference: places have as many columns, though they fill only Found At.
int MissingFilesModel::columnCount(const QModelIndex&) const
{
    return m_kind == Kind::Missing ? 6 : 3;
}

bool MissingFilesModel::hasChildren(const QModelIndex& parent) const
{
    return rowCount(parent) > 0;
}

QString MissingFilesModel::text(const Row& row, int column) const
{
    // A proposal's old key need not be in m_files. Such a row has no file: it shows the proposal's
    // old key as its name and leaves Description and Last Seen empty.
    const bool file = row.file != NoFile;
    const RelinkProposal* p = proposalOf(row);
    switch (column) {
    case FileNameColumn:
        return file ? m_files.key(row.file) : row.proposed ? row.proposed->proposal.oldKey : QString();
    case DescriptionColumn:
        return file ? m_files.description(row.file) : QString();
    case LastSeenColumn:
        return file ? lastSeenText(seenOf(m_files.identity(row.file))) : QString();
    case FoundAtColumn:
        switch (row.found) {
        case Found::NotLooked:
            return QString();
        case Found::NotFound:
            return QStringLiteral("Not found");
        case Found::NotSearched:
            return QStringLiteral("Not searched");
        case Found::Changed:
            return QStringLiteral("Changed since the search");
        case Found::Proposed:
            // p is not null here: setFound() sets Found::Proposed and row.proposed together.
            return p->confidence == Confidence::Ambiguous
                ? QStringLiteral("%1 places: tick one").arg(p->candidates.size())
                : p->newKey;
        }
        return QString();
    case ConfidenceColumn:
        return p ? confidenceText(p->confidence) : QString();
    case NoteColumn:
        switch (row.note) {
        case Note::None:
            return QString();
        case Note::Folder:
            // Only setFound() gives this note, and only to a row with a proposal, so row.proposed
            // is set.
            return QStringLiteral("A folder: %1 descriptions go with it").arg(row.proposed->proposal.keys.size());
        case Note::KeyTaken:
            return QStringLiteral("Not applied: a description for a file with this name already exists.");
        case Note::Gone:
            return QStringLiteral("Not applied: this description is no longer stored.");
        case Note::Changed:
            return QStringLiteral("Not applied: something is at its old path again, or the place found is gone or "
                                  "holds another file now. Search again.");
        }
    }
    return QString();
}

// For rows with a proposal only, and child must be a valid place among its candidates.
QString MissingFilesModel::placeText(const Row& row, int child) const
{
    return row.proposed->proposal.candidates[child];
}

QVariant MissingFilesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const int column = index.column();
    if (index.internalId() != 0) {
        const Row& row = m_rows[size_t(index.internalId() - 1)];
        // A place answers only in Found At and only while its row is still ambiguous; after that
        // rowCount() gives 0 and the cell is empty.
        if (column != FoundAtColumn || index.row() >= rowCount(this->index(int(index.internalId() - 1), 0)))
            return {};
        switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            return placeText(row, index.row());
        case Qt::CheckStateRole:
            return int(row.ticked == index.row() ? Qt::Checked : Qt::Unchecked);
        default:
            return {};
        }
    }
    const Row& row = m_rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return text(row, column);
    case Qt::ToolTipRole: {
        // Paths and texts are cut at the column's edge, and the paths of one folder look alike
        // there: their whole text is the cell's tooltip.
        const RelinkProposal* p = proposalOf(row);
        // Found At gets a tooltip only when it shows a path, not for "3 places: tick one".
        const bool place = column == FoundAtColumn && p && p->confidence != Confidence::Ambiguous;
        if (column == FileNameColumn || column == DescriptionColumn || place)
            return text(row, column);
        return {};
    }
    case Qt::CheckStateRole:
        // A row with a single proposal has its box in File Name, and ticked is 0 when it is set.
        // An ambiguous row has no box of its own, as its places carry them.
        if (column == FileNameColumn && proposalOf(row) && !isAmbiguous(row))
            return int(row.ticked == 0 ? Qt::Checked : Qt::Unchecked);
        return {};
    default:
        return {};
    }
}

// All boxes of a row share the one number in ticked: the chosen place, 0 for a single proposal, or
// -1 for none. flags() decides which cells may be changed.
bool MissingFilesModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::CheckStateRole || !(flags(index) & Qt::ItemIsUserCheckable))
        return false;
    const bool checked = value.toInt() == Qt::Checked;
    const bool place = index.internalId() != 0;
    const size_t at = place ? size_t(index.internalId() - 1) : size_t(index.row());
    Row& row = m_rows[at];
    const qint32 before = row.ticked;
    const qint32 mine = place ? index.row() : 0;
    // Clearing a box matters only if it is the ticked one; otherwise the tick of another place
    // would be lost.
    if (checked)
        row.ticked = mine;
    else if (row.ticked == mine)
        row.ticked = -1;
    // The value is accepted but nothing changed, so no signal is sent.
    if (row.ticked == before)
        return true;
    // Counts rows, not boxes: going from -1 to 2 adds 1, from 2 to 0 adds nothing, and from 0 to
    // -1 takes 1 off.
    m_ticked += (row.ticked >= 0) - (before >= 0);
    if (place) {
        // Of an ambiguous row's places, one at most is ticked: ticking one unticks the other.
        const QModelIndex parentIndex = this->index(int(at), 0);
        emit dataChanged(this->index(0, FoundAtColumn, parentIndex),
            this->index(rowCount(parentIndex) - 1, FoundAtColumn, parentIndex), {Qt::CheckStateRole});
    } else {
        emit dataChanged(index, index, {Qt::CheckStateRole});
    }
    emit ticksChanged();
    return true;
}

// The cells made checkable here must be those for which data() gives a check state, since
// setData() refuses all others.
Qt::ItemFlags MissingFilesModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.internalId() != 0) {
        if (index.column() == FoundAtColumn)
            flags |= Qt::ItemIsUserCheckable;
    } else if (index.column() == FileNameColumn) {
        const Row& row = m_rows[size_t(index.row())];
        if (proposalOf(row) && !isAmbiguous(row))
            flags |= Qt::ItemIsUserCheckable;
    }
    return flags;
}

QVariant MissingFilesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    if (role == Qt::DisplayRole) {
        // In the order of the columns. The test above keeps section below columnCount(), so the
        // shorter kind uses only the first three.
        static const char* const names[] = {"File Name", "Description", "Last Seen", "Found At", "Confidence", "Note"};
        return QString::fromLatin1(names[section]);
    }
    if (role == Qt::AccessibleDescriptionRole)
        return ListHeader::sortDescription(section, m_sorted && m_sortColumn == section, m_sortOrder);
    return {};
}

// Gives the number a cell sorts by. On false, value is left alone and sortRows() uses the cell's
// text, as for a row without an identity in Last Seen.
bool MissingFilesModel::sortValue(const Row& row, int column, qint64& value) const
{
    if (column == LastSeenColumn && row.file != NoFile && m_files.identity(row.file)) {
        // By the time the file was last seen, not by its text, which starts with the size.
        value = m_files.identity(row.file)->modifiedNs;
        return true;
    }
    if (column == ConfidenceColumn) {
        if (const RelinkProposal* p = proposalOf(row)) {
            // The surest first.
            value = qint64(p->confidence);
            return true;
        }
    }
    return false;
}

// Puts m_rows in the order last asked for, and the places under each row too if that is by Found
// At. Both results may be null: newPlace gives each old row's new place, while newChildPlace is
// listed by new row and gives each old place's new one. Before the first sort, or without rows,
// nothing is touched.
void MissingFilesModel::sortRows(std::vector<int>* newPlace, std::vector<std::vector<int>>* newChildPlace)
{
    if (!m_sorted || m_rows.empty())
        return;
    const QCollator collator = caseBlindCollator();
    const bool ascending = m_sortOrder == Qt::AscendingOrder;
    const int column = m_sortColumn;
    std::vector<size_t> order;
    {
        // Each row's key is made once, not at every comparison, and the block frees them all
        // before the rows are moved.
        SortKeys keys(m_rows.size());
        for (size_t r = 0; r < m_rows.size(); ++r) {
            qint64 v = 0;
            if (sortValue(m_rows[r], column, v))
                keys.setValue(r, v);
            else
                keys.setText(r, collator.sortKey(text(m_rows[r], column)));
        }
        order = keys.order<size_t>(ascending);
    }
    std::vector<Row> rows;
    rows.reserve(m_rows.size());
    if (newPlace)
        newPlace->assign(m_rows.size(), 0);
    // order[k] is the old place of the row that goes to k. An order of 2, 0, 1 makes newPlace 1,
    // 2, 0.
    for (size_t k = 0; k < order.size(); ++k) {
        if (newPlace)
            (*newPlace)[order[k]] = int(k);
        rows.push_back(std::move(m_rows[order[k]]));
    }
    m_rows = std::move(rows);
    if (newChildPlace)
        newChildPlace->assign(m_rows.size(), {});
    // By any other column the places stay as they are, and newChildPlace keeps its empty lists,
    // which sort() reads as not moved.
    if (column != FoundAtColumn)
        return;
    // The places of a row are the texts of Found At under it.
    for (size_t r = 0; r < m_rows.size(); ++r) {
        Row& row = m_rows[r];
        if (!isAmbiguous(row))
            continue;
        RelinkProposal& p = row.proposed->proposal;
        std::vector<int> places(size_t(p.candidates.size()));
        std::iota(places.begin(), places.end(), 0);
        // Descending turns the comparison round instead of reversing the result, so places that
        // compare equal keep their order either way.
        std::stable_sort(places.begin(), places.end(), [&](int a, int b) {
            const int c = collator.compare(p.candidates[a], p.candidates[b]);
            return ascending ? c < 0 : c > 0;
        });
        QStringList candidates;
        std::vector<FileIdentity> found;
        std::vector<int> moved(places.size(), 0);
        for (size_t k = 0; k < places.size(); ++k) {
            moved[size_t(places[k])] = int(k);
            candidates << p.candidates[places[k]];
            if (size_t(places[k]) < p.found.size())
                found.push_back(std::move(p.found[size_t(places[k])]));
        }
        p.candidates = std::move(candidates);
        p.found = std::move(found);
        // The tick follows its place, not its number: with places 2, 0, 1, a tick on 2 becomes a
        // tick on 0.
        if (row.ticked >= 0)
            row.ticked = moved[size_t(row.ticked)];
        if (newChildPlace)
            (*newChildPlace)[r] = std::move(moved);
    }
}

void MissingFilesModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= columnCount())
        return;
    m_sorted = true;
    m_sortColumn = column;
    m_sortOrder = order;
    // Views keep their selection and open rows as persistent indexes. Qt wants this signal before
    // anything moves, then the indexes changed, then layoutChanged; in another order the views
    // would point at the wrong rows.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> newPlace;
    std::vector<std::vector<int>> newChildPlace;
    // What newChildPlace says is by the rows' new places; a place's index still names its row's old one.
    sortRows(&newPlace, &newChildPlace);
    // These still name the old places, as nothing has updated them since the rows moved.
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& i : from) {
        if (i.internalId() == 0) {
            to.append(index(newPlace[size_t(i.row())], i.column()));
            continue;
        }
        // If row 4 went to 1 and its place 2 went to 0, the index with row 2 and id 5 becomes row
        // 0 with id 2.
        const int parentPlace = newPlace[size_t(i.internalId() - 1)];
        const std::vector<int>& moved = newChildPlace[size_t(parentPlace)];
        const int childPlace = moved.empty() ? i.row() : moved[size_t(i.row())];
        to.append(createIndex(childPlace, i.column(), quintptr(parentPlace) + 1));
    }
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    // The accessible description tells which column is sorted, so the header of the former column
    // has to be read again as well as the new one.
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

void MissingFilesModel::setFiles(DescribedFiles&& files)
{
    beginResetModel();
    m_files = std::move(files);
    m_rows.clear();
    m_rows.resize(m_files.size());
    // Row i is file i only until the sort below; from then on row.file is the one link between
    // them.
    for (size_t i = 0; i < m_files.size(); ++i)
        m_rows[i].file = quint32(i);
    m_ticked = 0;
    // An order chosen earlier holds for the new rows too. No places are asked for, because the
    // reset drops all indexes anyway.
    sortRows(nullptr, nullptr);
    endResetModel();
}

// Takes the proposals' contents and leaves the vector empty. A proposal is one row however many
// files it covers: 10 files and one proposal for 4 of them give 7 rows. All ticks are dropped.
void MissingFilesModel::setFound(std::vector<RelinkProposal>&& proposals, const QStringList& unsearched)
{
    beginResetModel();
    std::vector<Row> rows;
    rows.reserve(proposals.size());
    {
        // By the keys' UTF-8 where the list keeps it: no text is made for each of 400,000.
        auto view = [](QByteArrayView utf8) { return std::string_view(utf8.data(), size_t(utf8.size())); };
        // The keys are views of text that m_files holds, so m_files must not change while the map
        // is in use.
        std::unordered_map<std::string_view, quint32> byKey;
        byKey.reserve(m_files.size());
        for (size_t i = 0; i < m_files.size(); ++i)
            byKey.emplace(view(m_files.keyUtf8(i)), quint32(i));
        auto fileOf = [&](const QString& key) {
            // Has to live until find() has returned, since the key looked up is only a view of it.
            const QByteArray utf8 = key.toUtf8();
            const auto it = byKey.find(view(utf8));
            return it == byKey.end() ? NoFile : it->second;
        };
        std::vector<bool> covered(m_files.size(), false);
        for (RelinkProposal& p : proposals) {
            Row row;
            row.proposed = std::make_unique<Proposed>();
            row.found = Found::Proposed;
            row.file = fileOf(p.oldKey);
            if (p.keys.size() > 1)
                row.note = Note::Folder;
            for (const QString& k : p.keys) {
                // A key that the list does not hold gets no entry in files, but it stays in the
                // proposal's keys and descriptionCount() counts it.
                if (const quint32 f = fileOf(k); f != NoFile) {
                    covered[f] = true;
                    row.proposed->files.push_back(f);
                }
            }
            // Moved only now, because the lines above still read p's keys.
            row.proposed->proposal = std::move(p);
            rows.push_back(std::move(row));
        }
        proposals = {};
        std::unordered_set<std::string> notSearched;
        for (const QString& k : unsearched)
            notSearched.insert(k.toStdString());
        rows.reserve(rows.size() + size_t(std::count(covered.begin(), covered.end(), false)));
        for (size_t i = 0; i < m_files.size(); ++i) {
            if (covered[i])
                continue;
            Row row;
            row.file = quint32(i);
            // Testing for empty first saves making a string for each file when nothing was left
            // unsearched.
            const bool searched = notSearched.empty() || !notSearched.contains(std::string(view(m_files.keyUtf8(i))));
            row.found = searched ? Found::NotFound : Found::NotSearched;
            rows.push_back(std::move(row));
        }
    }
    m_rows = std::move(rows);
    m_ticked = 0;
    sortRows(nullptr, nullptr);
    endResetModel();
}

// Counts all keys of a proposal, even of one no longer on offer; a row without a proposal stands
// for one description.
qsizetype MissingFilesModel::descriptionCount(size_t row) const
{
    const Row& r = m_rows[row];
    return r.proposed ? r.proposed->proposal.keys.size() : 1;
}

qsizetype MissingFilesModel::descriptionCount() const
{
    qsizetype count = 0;
    for (size_t r = 0; r < m_rows.size(); ++r)
        count += descriptionCount(r);
    return count;
}

bool MissingFilesModel::hasPlaces() const
{
    return std::any_of(m_rows.begin(), m_rows.end(), [](const Row& r) { return isAmbiguous(r); });
}

// A place gives the path found, a row of the list its old path, whatever the column.
QString MissingFilesModel::pathAt(const QModelIndex& index) const
{
    if (!index.isValid())
        return QString();
    if (index.internalId() != 0)
        return placeText(m_rows[size_t(index.internalId() - 1)], index.row());
    return text(m_rows[size_t(index.row())], FileNameColumn);
}

// rows are places in the present order and must be in range. A proposal adds all its keys, so the
// result can be longer than rows.
std::vector<QString> MissingFilesModel::keysOf(const std::vector<size_t>& rows) const
{
    std::vector<QString> keys;
    keys.reserve(rows.size());
    for (size_t r : rows) {
        const Row& row = m_rows[r];
        if (row.proposed) {
            for (const QString& k : row.proposed->proposal.keys)
                keys.push_back(k);
        } else if (row.file != NoFile) {
            keys.push_back(m_files.key(row.file));
        }
    }
    return keys;
}

// moves[i] comes from row rows[i], which is how takeOutcomes() finds the row again. With
// certainOnly the ticks are ignored and every Certain proposal on offer is taken; otherwise only
// ticked rows are.
std::vector<RelinkMove> MissingFilesModel::movesToApply(bool certainOnly, std::vector<size_t>& rows) const
{
    std::vector<RelinkMove> moves;
    rows.clear();
    for (size_t r = 0; r < m_rows.size(); ++r) {
        const Row& row = m_rows[r];
        const RelinkProposal* p = proposalOf(row);
        if (!p)
            continue;
        QString to;
        if (certainOnly) {
            if (p->confidence == Confidence::Certain)
                to = p->newKey;
        } else if (p->confidence == Confidence::Ambiguous) {
            if (row.ticked >= 0)
                to = p->candidates[row.ticked];
        } else if (row.ticked == 0) {
            to = p->newKey;
        }
        // to is still empty for a row that was not chosen.
        if (to.isEmpty())
            continue;
        moves.push_back(relinkMoveOf(*p, to));
        rows.push_back(r);
    }
    return moves;
}

// Keeps m_ticked in step with the row, so it must be called before a ticked row is erased.
void MissingFilesModel::untick(Row& row)
{
    if (row.ticked >= 0)
        --m_ticked;
    row.ticked = -1;
}

// outcomes[i] is the result for row rows[i]; if one list is longer, its rest is ignored. Applied
// rows leave, the others stay with a note, and all of them lose their tick.
MissingFilesModel::Applied MissingFilesModel::takeOutcomes(
    const std::vector<size_t>& rows, const std::vector<RelinkOutcome>& outcomes)
{
    Applied counts;
    beginResetModel();
    std::vector<bool> gone(m_rows.size(), false);
    for (size_t i = 0; i < rows.size() && i < outcomes.size(); ++i) {
        Row& row = m_rows[rows[i]];
        // The counts are of descriptions, not rows: a folder row with 4 keys adds 4 to asked and,
        // once applied, 4 to applied.
        const qsizetype count = descriptionCount(rows[i]);
        counts.asked += count;
        untick(row);
        switch (outcomes[i]) {
        case RelinkOutcome::Applied:
            gone[rows[i]] = true;
            counts.applied += count;
            break;
        // found stays Proposed here and for Gone, so the row can be ticked and tried again.
        case RelinkOutcome::KeyTaken:
            row.note = Note::KeyTaken;
            break;
        case RelinkOutcome::Gone:
            row.note = Note::Gone;
            break;
        case RelinkOutcome::Changed:
            // Applying it again would meet the same: the row offers nothing until a new search.
            counts.changed += count;
            row.found = Found::Changed;
            row.note = Note::Changed;
            break;
        }
    }
    // Must come before the sort, since gone goes by the places that the rows have now.
    eraseRows(gone);
    // Found At, Confidence and Note may say something else now.
    if (m_sortColumn >= FoundAtColumn)
        sortRows(nullptr, nullptr);
    endResetModel();
    emit ticksChanged();
    return counts;
}

// Duplicates and numbers past the end do no harm, as rows only sets marks. An empty list returns
// without a reset, so the views keep their selection.
void MissingFilesModel::removeRows(std::vector<size_t> rows)
{
    if (rows.empty())
        return;
    std::vector<bool> gone(m_rows.size(), false);
    for (size_t r : rows) {
        if (r < gone.size())
            gone[r] = true;
    }
    beginResetModel();
    // While the rows are still there, so that m_ticked loses the ticks of those that go.
    for (size_t r = 0; r < m_rows.size(); ++r) {
        if (gone[r])
            untick(m_rows[r]);
    }
    eraseRows(gone);
    endResetModel();
    emit ticksChanged();
}

// The rows marked gone leave, and with them the files that they stand for, so that the next
// search does not look for them.
void MissingFilesModel::eraseRows(const std::vector<bool>& gone)
{
    // Sends no signals of its own, so the caller has to be inside a model reset. gone needs an
    // entry for each row.
    std::vector<bool> goneFiles(m_files.size(), false);
    for (size_t r = 0; r < m_rows.size(); ++r) {
        if (!gone[r])
            continue;
        const Row& row = m_rows[r];
        if (row.file != NoFile)
            goneFiles[row.file] = true;
        if (row.proposed) {
            for (quint32 f : row.proposed->files)
                goneFiles[f] = true;
        }
    }
    // Only after the loop above has read which files the leaving rows stand for.
    eraseMarked(m_rows, gone);
    // The files that stay close up, so their numbers change: of files 0 to 4 without 1 and 3,
    // newIndex becomes 0, NoFile, 1, NoFile, 2.
    std::vector<quint32> newIndex(m_files.size(), NoFile);
    quint32 next = 0;
    for (size_t f = 0; f < m_files.size(); ++f) {
        if (!goneFiles[f])
            newIndex[f] = next++;
    }
    m_files.erase(goneFiles);
    // A row that stays may share a file with one that left. Its number turns to NoFile here and is
    // dropped from files, while the proposal's keys stay as they were.
    for (Row& row : m_rows) {
        if (row.file != NoFile)
            row.file = newIndex[row.file];
        if (row.proposed) {
            std::vector<quint32>& files = row.proposed->files;
            for (quint32& f : files)
                f = newIndex[f];
            std::erase(files, NoFile);
        }
    }
}

} // namespace bw
