#pragma once

class QTemporaryDir;

namespace bw::test {

// Points HOME, the XDG folders and BLURBWISE_HOME into `root` before anything else runs, so that no
// test touches the real home folder; false when `root` could not be made.
bool pointHomeInto(const QTemporaryDir& root);

} // namespace bw::test
