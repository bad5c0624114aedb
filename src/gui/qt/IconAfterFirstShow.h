#pragma once

#include <QObject>

namespace bw {

// Gives the application its window icon once the first window or dialog (not the splash) has
// been painted, not before it is mapped: decoding the pictures, loading Qt's image-format plugins and
// handing every size to the display take about 2 ms, which the first box would otherwise wait
// for. Windows take the application's icon whenever it changes, and window managers follow it.
class IconAfterFirstShow : public QObject {
public:
    explicit IconAfterFirstShow(QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_pending = true;
};

} // namespace bw
