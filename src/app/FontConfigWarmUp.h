#pragma once

#include <thread>

namespace bw {

// Reads fontconfig's configuration and font caches on a thread of its own while the program
// connects to the display. The first text that Qt lays out (the splash's) needs them, and reading
// them, XML files and cache files, takes about as long as that text's own work; Qt then finds
// them read. Nothing of Qt runs on the thread.
class FontConfigWarmUp {
public:
    FontConfigWarmUp();
    ~FontConfigWarmUp();
    FontConfigWarmUp(const FontConfigWarmUp&) = delete;
    FontConfigWarmUp& operator=(const FontConfigWarmUp&) = delete;

    // Waits until they are read; before the first window, so that Qt does not read them twice.
    void wait();

private:
    std::thread m_thread;
};

} // namespace bw
