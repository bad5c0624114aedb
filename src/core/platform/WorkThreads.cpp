#include "WorkThreads.h"

#include <algorithm>

#include <sched.h>

namespace bw {

int workThreads()
{
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    const int available = ::sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
    return std::clamp(available, 1, 8);
}

void ThreadGroup::start(int count, const std::function<void(int index)>& job)
{
    m_threads.reserve(m_threads.size() + size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        m_threads.emplace_back(job, i);
}

void ThreadGroup::join()
{
    for (std::thread& t : m_threads)
        t.join();
    m_threads.clear();
}

void runOnThreads(int count, const std::function<void(int index)>& job)
{
    ThreadGroup helpers;
    helpers.start(count - 1, [&job](int i) { job(i + 1); });
    job(0);
}

} // namespace bw
