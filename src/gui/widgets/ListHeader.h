#pragma once

#include <QHeaderView>

namespace bw {

// The column headers of a ListView. The sort mark points up for an ascending order, as the
// desktop's own lists draw it (Qt's header draws the opposite).
class ListHeader final : public QHeaderView {
    Q_OBJECT
public:
    explicit ListHeader(QWidget* parent = nullptr);

protected:
    void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override;
};

} // namespace bw
