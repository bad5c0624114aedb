#pragma once

#include "store/Revisions.h"

#include <QString>

namespace bw {

// How the history windows show a revision: its time in the user's locale and time zone, the
// machine that made it ("This computer" for this store's own machine, else the first digits of
// its id), and what it did.
QString revisionTimeText(const Revision& revision);
QString revisionOriginText(const Revision& revision, const QString& thisMachine);
QString revisionChangeText(const Revision& revision, const Revision* older);

} // namespace bw
