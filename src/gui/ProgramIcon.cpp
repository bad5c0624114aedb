#include "ProgramIcon.h"

#include "shell/DesktopFiles.h"

namespace bw {

QIcon programIcon()
{
    QIcon icon;
    // The PNGs only: drawing the SVG would need the Qt SVG module.
    for (const IconFile& file : programIconFiles())
        if (file.size > 0)
            icon.addFile(file.resource, QSize(file.size, file.size));
    return icon;
}

} // namespace bw
