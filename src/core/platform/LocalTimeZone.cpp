#include "LocalTimeZone.h"

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

namespace bw {

void readLocalTimeZoneOnce()
{
    if (qEnvironmentVariableIsSet("TZ"))
        return;
    qputenv("TZ", QByteArrayLiteral(":/etc/localtime"));
    tzset();
}

} // namespace bw
