#pragma once

#include "search/FoundEntries.h"
#include "widgets/RowSource.h"

#include <QByteArray>
#include <QLocale>

#include <memory>

namespace bw {

// The finder list's cells past the Name: the In Folder cell, and the Size and Modified cells with
// the numbers they sort by, from the entry's attributes, fetched the first time the list reads the
// row (with the Batch of entries listed after it, which a screenful shows next). A gone entry shows
// its folder and no size and time, and has no number to sort by. Window thread only.
class FoundSource final : public RowSource {
public:
    explicit FoundSource(std::shared_ptr<FoundEntries> entries);
    Read read(std::int64_t id, RowStore::Writer& cells) override;

private:
    std::shared_ptr<FoundEntries> m_entries;
    QLocale m_locale;
    QByteArray m_text;
};

} // namespace bw
