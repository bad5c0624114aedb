#pragma once

#include "platform/WaitCursor.h"

namespace bw {

// The hourglass as Qt's application-wide override cursor.
class QtWaitCursor final : public WaitCursor {
public:
    void setWaiting(bool waiting) override;

private:
    bool m_waiting = false;
};

} // namespace bw
