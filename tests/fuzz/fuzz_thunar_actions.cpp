// The Thunar uca.xml merge: the file is the user's, written by Thunar, by hand or by other tools,
// so any bytes may come in. Besides not crashing, the merge must agree with itself: what it
// cannot parse it refuses both ways; what it writes it can read again; adding our action to a
// file that has it already changes nothing; and removing it leaves nothing of ours behind.
#include "shell/ThunarActions.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray document(reinterpret_cast<const char*>(data), qsizetype(size));
    static const QString action = bw::thunarAction(QStringLiteral("/opt/My App/it's 100%/blurbwise"));
    static const QByteArray actionBytes = action.toUtf8();

    const std::optional<QByteArray> added = bw::withThunarAction(document, action);
    const std::optional<QByteArray> removed = bw::withoutThunarAction(document);
    if (added.has_value() != removed.has_value())
        std::abort();
    if (!added)
        return 0;
    if (added->count(actionBytes) != 1 + removed->count(actionBytes))
        std::abort();
    if (bw::withThunarAction(*added, action) != added)
        std::abort();
    const std::optional<QByteArray> removedAgain = bw::withoutThunarAction(*added);
    if (!removedAgain
        || removedAgain->contains("blurbwise-description</unique-id>")
            != removed->contains("blurbwise-description</unique-id>"))
        std::abort();
    if (bw::withoutThunarAction(*removedAgain) != removedAgain)
        std::abort();
    return 0;
}
