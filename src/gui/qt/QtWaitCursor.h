#pragma once

#include "platform/WaitCursor.h"

#include <QPointer>
#include <QWidget>

namespace bw {

// The hourglass as Qt's application-wide override cursor. The window that is active meanwhile
// reads as busy to screen readers.
class QtWaitCursor final : public WaitCursor {
public:
    void setWaiting(bool waiting) override;

private:
    bool m_waiting = false;
    QPointer<QWidget> m_window;
};

} // namespace bw
