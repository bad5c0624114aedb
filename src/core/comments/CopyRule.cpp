#include "CopyRule.h"

namespace bw {

CopyAction copyAction(const CopyText& target, const CopyText& written, const CopyText& copy, bool force)
{
    if (copy == target)
        return CopyAction::None;
    if (force || !copy || copy == written)
        return target ? CopyAction::Write : CopyAction::Remove;
    return CopyAction::Keep;
}

} // namespace bw
