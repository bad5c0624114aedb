#pragma once

#include <functional>
#include <thread>
#include <vector>

namespace bw {

// The one rule for how many threads a job spreads over: the cores this process may run on (its
// affinity, which taskset, cgroups and containers narrow, where hardware_concurrency counts the
// machine's), at most 8, since beyond that the disk, not the processor, decides. The finder's
// walk, its readers, the relink search, the status of described files and the comment mirror all
// follow it; on 2 cores they use 2.
int workThreads();

// Threads that each run one job, joined when the group ends (or at join()): every thread that
// the core starts is one of these, so that none outlives the object that started it.
class ThreadGroup {
public:
    ThreadGroup() = default;
    ~ThreadGroup() { join(); }
    ThreadGroup(const ThreadGroup&) = delete;
    ThreadGroup& operator=(const ThreadGroup&) = delete;

    // Starts `count` more threads; thread i runs job(i).
    void start(int count, const std::function<void(int index)>& job);
    // Waits for every thread to return.
    void join();

private:
    std::vector<std::thread> m_threads;
};

// Runs job(0) to job(count - 1) at once, job(0) on the caller's thread and each other on a thread
// of its own, and returns once every one has returned.
void runOnThreads(int count, const std::function<void(int index)>& job);

} // namespace bw
