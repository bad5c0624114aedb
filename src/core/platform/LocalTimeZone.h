#pragma once

namespace bw {

// Has the C library read the system's time zone once, at start, instead of at every conversion.
//
// With TZ unset, glibc looks at /etc/localtime again (a stat of the file) on every local-time
// conversion, and every local QDateTime makes one: about 3 µs each, a third of a second for the
// 100,000 dates of a full list. TZ=":/etc/localtime" names the very same zone, which glibc then
// reads once, and Qt reads as the system zone too. A TZ that is set is left alone. The cost: a
// change of the system's zone is seen from the program's next start on. Call it first in main(),
// before any thread starts.
void readLocalTimeZoneOnce();

} // namespace bw
