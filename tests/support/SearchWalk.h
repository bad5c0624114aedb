#pragma once

#include "TestClock.h"
#include "platform/EventPump.h"
#include "search/FileSearch.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <set>
#include <vector>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

// The finder walk run without a window, as the walk tests drive it: a pump that always has a
// window open, a sink that keeps every row, and a way to see permissions as a user does.
namespace bw::test {

// Every call is a real pump: the clock it installs moves a whole slice each time it is read.
class TestPump final : public EventPump {
public:
    TestClock clock{TestClock::EveryPump};
    std::function<int()> hook; // returns the window count; one window when unset
    int calls = 0;

protected:
    int pumpNow() override
    {
        ++calls;
        return hook ? hook() : 1;
    }
};

class ListSink final : public RowSink {
public:
    qsizetype rowCount() const override { return qsizetype(rows.size()); }
    void addRow(FoundRow&& row) override
    {
        if (onAdd)
            onAdd(row);
        rows.push_back(std::move(row));
    }
    void searching(const QString& inFolder) override { folders.push_back(inFolder); }

    std::vector<FoundRow> rows;
    std::vector<QString> folders;
    std::function<void(const FoundRow&)> onAdd;
};

struct Walk {
    explicit Walk(int threads = 1)
        : threads(threads)
    {
    }
    int threads; // 1: the walk alone; more: readers ahead of it
    FileSearch::Attributes attributes = FileSearch::Attributes::Now;
    ListSink sink;
    TestPump pump;
    bool stop = false;
    qsizetype unreadable = 0;

    Walk& run(const QString& pattern, const QByteArray& root, qsizetype cap = ResultCap)
    {
        FileSearch search(pattern, sink, pump, stop, cap, threads, attributes);
        search.searchDrive(root);
        unreadable = search.unreadableFolders();
        return *this;
    }
    std::set<QByteArray> paths() const
    {
        std::set<QByteArray> out;
        for (const FoundRow& r : sink.rows)
            out.insert(r.rawFolder + (r.rawFolder.endsWith('/') ? "" : "/") + r.rawName());
        return out;
    }
};

// Takes the DAC capabilities from this thread for its lifetime, so that a root test sees
// permissions as a user does. Capabilities belong to each thread: other threads keep theirs.
class WithoutDacOverride {
public:
    WithoutDacOverride()
    {
        if (::syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_lowered = ::syscall(SYS_capset, &m_header, lowered) == 0;
    }
    ~WithoutDacOverride()
    {
        if (m_lowered)
            ::syscall(SYS_capset, &m_header, m_saved);
    }

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_lowered = false;
};

} // namespace bw::test
