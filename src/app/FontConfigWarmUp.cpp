#include "FontConfigWarmUp.h"

#include <fontconfig/fontconfig.h>

namespace bw {

FontConfigWarmUp::FontConfigWarmUp()
    : m_thread([] {
        // A failure is Qt's to meet when it asks for the fonts itself, as it would without this.
        FcInit();
    })
{
}

FontConfigWarmUp::~FontConfigWarmUp()
{
    wait();
}

void FontConfigWarmUp::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace bw
