#pragma once

#include <QString>
#include <QStringView>

namespace bw {

// The form in which texts are compared without regard to case where a key is looked up (the
// list's findItem, the import's update of the list): every code point simply case-folded, as
// QString's case-blind comparison folds them. Two texts are the same key when their forms are equal.
QString caseBlindKey(QStringView text);

} // namespace bw
