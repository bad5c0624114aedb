#pragma once

#include "qt/QtEventPump.h"
#include "search/FileSearch.h"

#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>

class QLabel;

namespace bw {

class FoundEntries;
class ListView;

// What the finder's walk finds, on its way to the list. Rows are staged in the list at once and
// shown at flush(), which the pump calls just before pending events run, as is the status: the
// list announces the rows of a slice to its view at once, and the label is set once per slice
// rather than once a folder. Nothing reaches a widget that is gone, and nothing is shown while
// `closing` (the run's ClosingWindow) is set. Window thread only.
//
// Once the list is full, new rows land out of sight and change nothing on the screen but the
// scroll bar, while each announcement costs a relayout and a repaint of the visible rows: a sixth
// of the walk at a pump every 10 ms. So a full list takes rows at most every AnnounceInterval of
// MonotonicClock::current().
//
// A row found without its attributes (FileSearch::Attributes::Later) goes to `entries` and is
// listed with its Name alone, the list reading the rest from the window's FoundSource. While the
// list is sorted by Size or Modified every such row is fetched before it is shown, all at once.
class ResultSink final : public RowSink {
public:
    static constexpr std::int64_t AnnounceInterval = 100'000'000;
    // The cells past the four shown that each row carries: its size in bytes (-1 for a folder)
    // and its time of change in seconds, which the Size and Modified columns sort by.
    static constexpr int SizeValueCell = 4;
    static constexpr int ModifiedValueCell = 5;

    ResultSink(ListView* list, QLabel* progress, const bool& closing, std::shared_ptr<FoundEntries> entries = {});

    qsizetype rowCount() const override;
    void addRow(FoundRow&& row) override;
    void searching(const QString& inFolder) override;

    // At every pump; with `all` at the end of the run, which hands over every row left.
    void flush(bool all = false);

private:
    bool listIsFull() const;

    QPointer<ListView> m_list;
    QPointer<QLabel> m_progress;
    const bool& m_closing;
    std::shared_ptr<FoundEntries> m_entries;
    qsizetype m_staged = 0; // rows found and not yet shown, in the list or lost with it
    std::int64_t m_announced = 0;
    QString m_status;
    bool m_statusChanged = false;
};

// The finder's event pump: hands the sink's rows and status to the widgets, then runs the pending
// events.
class FinderPump final : public QtEventPump {
public:
    explicit FinderPump(ResultSink& sink)
        : m_sink(sink)
    {
    }

protected:
    int pumpNow() override;

private:
    ResultSink& m_sink;
};

} // namespace bw
