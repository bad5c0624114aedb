#include "CaseKey.h"

#include "Utf8.h"

namespace bw {

QString caseBlindKey(QStringView text)
{
    QList<uint> points = text.toUcs4();
    for (uint& c : points)
        c = utf8::fold(c);
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), points.size());
}

} // namespace bw
