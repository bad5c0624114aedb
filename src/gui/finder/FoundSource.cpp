#include "FoundSource.h"

#include "ResultSink.h"
#include "search/SizeAndModifiedText.h"

namespace bw {

FoundSource::FoundSource(std::shared_ptr<FoundEntries> entries)
    : m_entries(std::move(entries))
{
}

RowSource::Read FoundSource::read(std::int64_t id, RowStore::Writer& cells)
{
    FoundEntries& found = *m_entries;
    if (!found.has(id))
        return Read::Gone;
    if (found.state(id) == FoundEntries::State::Unfetched)
        found.fetchNear(id);
    cells.text(found.nameUtf8(id));
    cells.text(QByteArrayView(found.folderText(id)));
    const FoundEntries::State state = found.state(id);
    if (state == FoundEntries::State::Gone) {
        cells.text(QByteArrayView());
        cells.text(QByteArrayView());
        return Read::Found;
    }
    m_text.clear();
    if (state == FoundEntries::State::File)
        appendSizeText(m_text, found.sizeBytes(id), m_locale);
    cells.text(QByteArrayView(m_text));
    m_text.clear();
    appendModifiedText(m_text, found.modifiedSeconds(id), m_locale);
    cells.text(QByteArrayView(m_text));
    static_assert(ResultSink::SizeValueCell == 4 && ResultSink::ModifiedValueCell == 5);
    cells.number(found.sizeBytes(id));
    cells.number(found.modifiedSeconds(id));
    return Read::Found;
}

} // namespace bw
