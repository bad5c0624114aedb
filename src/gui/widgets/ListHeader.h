#pragma once

#include <QHeaderView>

namespace bw {

// The column headers of a list. The sort mark points up for an ascending order, as the desktop's
// own lists draw it (Qt's header draws the opposite).
//
// The header takes the focus from Tab (never from a click, which leaves the focus in the list).
// Then one section is current, drawn with a focus frame: Left and Right (Home, End) move it, and
// Space or Enter do what a click on it does (sectionClicked), which the list's owner turns into a
// sort. Ctrl and a digit still reach the list, and Escape the window; the rows' other keys do not. Screen readers are
// told which section is current, and when a section's description (its sort state) changes.
class ListHeader final : public QHeaderView {
    Q_OBJECT
public:
    explicit ListHeader(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;

    // The section the keyboard is on (a logical index), or -1 before the header first had the focus.
    int currentSection() const { return m_current; }
    void setCurrentSection(int logicalIndex);
    // What a click on the section does.
    void activateSection(int logicalIndex);

    // What a header says of its column to a screen reader: the order it gives now and, for the
    // first nine columns (0-based section), the key that sorts by it.
    static QString sortDescription(int section, bool sortedByIt, Qt::SortOrder order);

protected:
    void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override;
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // The first shown section from this visual place on, going by step (-1 or +1), or -1.
    int shownSectionFrom(int visual, int step) const;
    void tellCurrentFocused();
    void tellChanged(int first, int last);

    int m_current = -1;
};

} // namespace bw
