#pragma once

#include "platform/EventPump.h"

namespace bw {

// The event pump on Qt: processEvents(), then the number of visible top-level windows (dialogs
// included; tooltips, popups and the splash are not windows of the program in this sense).
class QtEventPump : public EventPump {
public:
protected:
    int pumpNow() override;
};

} // namespace bw
