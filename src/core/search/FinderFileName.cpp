#include "FinderFileName.h"

namespace bw {

QString FinderFileName;

} // namespace bw
