#include "frmFind.h"

#include "Twips.h"
#include "platform/Prompter.h"

namespace bw {

frmFind::frmFind(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("frmFind"));
    setWindowTitle(applicationTitle());
    resize(twipsToPixels(6690), twipsToPixels(3885));
}

} // namespace bw
