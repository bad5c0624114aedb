#pragma once

#include <QCollatorSortKey>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

namespace bw {

// What a list's rows are sorted by, made once a row rather than afresh in each of the n log n
// comparisons (several times faster on 100,000 rows): a row's number where it has one, else its
// text's collation key. Rows with a number come before those without, when ascending.
class SortKeys {
public:
    explicit SortKeys(size_t rows)
        : m_values(rows, 0)
        , m_valued(rows, false)
        , m_keyOf(rows, 0)
    {
    }

    void setValue(size_t row, std::int64_t value)
    {
        m_values[row] = value;
        m_valued[row] = true;
    }
    void setText(size_t row, QCollatorSortKey key)
    {
        m_keyOf[row] = m_keys.size();
        m_keys.push_back(std::move(key));
    }

    // The rows in their sorted order; stable, so rows with equal keys keep theirs.
    template <class Index> std::vector<Index> order(bool ascending) const
    {
        std::vector<Index> rows(m_values.size());
        std::iota(rows.begin(), rows.end(), Index(0));
        std::stable_sort(rows.begin(), rows.end(), [&](Index a, Index b) {
            const int c = compare(size_t(a), size_t(b));
            return ascending ? c < 0 : c > 0;
        });
        return rows;
    }

private:
    int compare(size_t x, size_t y) const
    {
        if (m_valued[x] != m_valued[y])
            return m_valued[x] ? -1 : 1;
        if (m_valued[x])
            return m_values[x] < m_values[y] ? -1 : m_values[x] > m_values[y] ? 1 : 0;
        return m_keys[m_keyOf[x]].compare(m_keys[m_keyOf[y]]);
    }

    std::vector<std::int64_t> m_values;
    std::vector<bool> m_valued;
    std::vector<size_t> m_keyOf;
    std::vector<QCollatorSortKey> m_keys;
};

} // namespace bw
