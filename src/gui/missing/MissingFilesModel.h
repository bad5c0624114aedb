#pragma once

#include "relink/FileStatus.h"
#include "relink/RelinkSearch.h"

#include <QAbstractItemModel>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace bw {

// The rows of one list of Missing Files, private to that window. The described files are held
// once, packed as their statuses came; a row is a few numbers that refer to one of them, or
// to a proposal of the search, and every text is made only when a cell is asked for it: with
// 400,000 missing, a row of texts or of widget items is most of the window's memory. A row is a
// missing description, or once searched a proposal, which stands for all the descriptions that
// it re-keys; the places of an ambiguous one are the rows under it. Window thread only.
class MissingFilesModel final : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Column { FileNameColumn, DescriptionColumn, LastSeenColumn, FoundAtColumn, ConfidenceColumn, NoteColumn };
    // Missing: all six columns, with the search's proposals and their ticks. Offline: the first three.
    enum class Kind { Missing, Offline };

    // What Last Seen shows of a file, as the store last saw it.
    struct Seen {
        qint64 modifiedNs = 0;
        qint64 size = 0;
        bool folder = false;
    };
    static std::optional<Seen> seenOf(const FileIdentity* id);

    MissingFilesModel(Kind kind, QObject* parent);
    ~MissingFilesModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Stable; each row takes its places along, which sort among themselves by Found At. The order
    // is kept when the list is filled again.
    void sort(int column, Qt::SortOrder order) override;
    bool isSorted() const { return m_sorted; }
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }

    // One row a file, none searched yet.
    void setFiles(DescribedFiles&& files);
    // What the search reads: the files of the rows still listed.
    const DescribedFiles& files() const { return m_files; }
    // The rows once searched: each proposal, then each file that no proposal takes along, "Not
    // searched" when its key is among `unsearched`, else "Not found".
    void setFound(std::vector<RelinkProposal>&& proposals, const QStringList& unsearched);

    // The descriptions that the rows stand for: a moved folder is one row for all of its own.
    qsizetype descriptionCount() const;
    qsizetype descriptionCount(size_t row) const;
    bool anyTicked() const { return m_ticked > 0; }
    bool hasPlaces() const;
    // What "Copy Path" copies of a row: its key, or the place that it is.
    QString pathAt(const QModelIndex& index) const;
    // The keys of the descriptions that these rows stand for.
    std::vector<QString> keysOf(const std::vector<size_t>& rows) const;

    // The moves that Apply makes: every certain proposal, or those ticked. `rows` gets the row of
    // each move.
    std::vector<RelinkMove> movesToApply(bool certainOnly, std::vector<size_t>& rows) const;
    struct Applied {
        qsizetype asked = 0;
        qsizetype applied = 0;
        qsizetype changed = 0;
    };
    // What Apply made of each of `rows` (movesToApply's): applied rows leave the list, the others
    // say why not, unticked; counted in descriptions.
    Applied takeOutcomes(const std::vector<size_t>& rows, const std::vector<RelinkOutcome>& outcomes);
    // Takes these rows and their files out, in one reset of the list; the others keep their order
    // and ticks.
    void removeRows(std::vector<size_t> rows);

signals:
    // A tick was set or taken away.
    void ticksChanged();

private:
    static constexpr quint32 NoFile = 0xffffffffu;
    // What Found At says of a row.
    enum class Found : quint8 { NotLooked, NotFound, NotSearched, Proposed, Changed };
    // Why a row was not applied, or that it is a folder.
    enum class Note : quint8 { None, Folder, KeyTaken, Gone, Changed };
    // Held apart from the row: most rows have none.
    struct Proposed {
        RelinkProposal proposal;
        std::vector<quint32> files; // the listed files that it re-keys
    };
    struct Row {
        std::unique_ptr<Proposed> proposed;
        quint32 file = NoFile; // the row's own description, when one is listed
        // The place ticked: 0 for a proposal of one place, its index among the candidates for an
        // ambiguous one; -1 for none.
        qint32 ticked = -1;
        Found found = Found::NotLooked;
        Note note = Note::None;
    };

    // A proposal that Apply can take: found, and not changed since.
    static const RelinkProposal* proposalOf(const Row& row);
    static bool isAmbiguous(const Row& row);
    QString text(const Row& row, int column) const;
    QString placeText(const Row& row, int child) const;
    bool sortValue(const Row& row, int column, qint64& value) const;
    // Puts the rows in the model's sort order, without telling the views; returns where each row
    // went and, for rows whose places moved, where each place went.
    void sortRows(std::vector<int>* newPlace, std::vector<std::vector<int>>* newChildPlace);
    void untick(Row& row);
    void eraseRows(const std::vector<bool>& gone);

    Kind m_kind;
    DescribedFiles m_files;
    std::vector<Row> m_rows;
    qsizetype m_ticked = 0; // rows with a place ticked
    bool m_sorted = false;
    int m_sortColumn = 0;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};

} // namespace bw
