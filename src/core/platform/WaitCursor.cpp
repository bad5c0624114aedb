#include "WaitCursor.h"

namespace bw {

namespace {

// Without a desktop there is no pointer to change.
class NoHourglass final : public WaitCursor {
public:
    void setWaiting(bool) override { }
};

} // namespace

template <> WaitCursor& Seam<WaitCursor>::fallback()
{
    static NoHourglass none;
    return none;
}

} // namespace bw
