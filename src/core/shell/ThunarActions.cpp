#include "ThunarActions.h"

#include "Quoting.h"

#include <QStringDecoder>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <vector>

namespace bw {

namespace {

constexpr QByteArrayView Utf8Bom = "\xEF\xBB\xBF";

bool isXmlSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

// Where the parts that an edit touches lie in the decoded text, as character offsets.
struct ActionsLayout {
    QString rootName; // the qualified name of <actions>, for writing its end tag
    qsizetype rootOpenEnd = 0; // just after the root's start tag
    qsizetype rootCloseStart = 0;
    bool rootIsEmptyTag = false; // <actions/>
    struct Range {
        qsizetype from, to;
    };
    std::vector<Range> ours; // our <action> elements, in document order
};

// Parses the document. The reader reports the offset just after each tag, and no tag can contain
// a '<' (attribute values may not), so the last '<' before that offset starts the tag.
std::optional<ActionsLayout> layoutOf(const QString& text)
{
    ActionsLayout layout;
    QXmlStreamReader reader(text);
    int depth = 0;
    qsizetype actionStart = -1;
    QString uniqueId;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartDocument:
            // Read from text, the declared encoding is not checked by the reader; bytes in any
            // other encoding would be rewritten wrongly.
            if (!reader.documentEncoding().isEmpty()
                && reader.documentEncoding().compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) != 0)
                return std::nullopt;
            break;
        case QXmlStreamReader::DTD:
            // Entities declared there would expand to text that the offsets do not show. Thunar
            // never writes a DTD.
            return std::nullopt;
        case QXmlStreamReader::StartElement:
            ++depth;
            if (depth == 1) {
                if (reader.name() != QLatin1String("actions"))
                    return std::nullopt;
                layout.rootName = reader.qualifiedName().toString();
                layout.rootOpenEnd = reader.characterOffset();
            } else if (depth == 2 && reader.name() == QLatin1String("action")) {
                actionStart = text.lastIndexOf(QLatin1Char('<'), reader.characterOffset() - 1);
                uniqueId.clear();
            } else if (depth == 3 && actionStart >= 0 && reader.name() == QLatin1String("unique-id")) {
                uniqueId = reader.readElementText(QXmlStreamReader::IncludeChildElements);
                --depth;
            }
            break;
        case QXmlStreamReader::EndElement:
            if (depth == 2 && actionStart >= 0) {
                if (uniqueId.trimmed() == QLatin1String(ThunarActionId))
                    layout.ours.push_back({actionStart, reader.characterOffset()});
                actionStart = -1;
            } else if (depth == 1) {
                layout.rootIsEmptyTag = reader.characterOffset() == layout.rootOpenEnd;
                layout.rootCloseStart = text.lastIndexOf(QLatin1Char('<'), reader.characterOffset() - 1);
            }
            --depth;
            break;
        default:
            break;
        }
    }
    if (reader.hasError() || layout.rootName.isEmpty())
        return std::nullopt;
    return layout;
}

std::optional<QByteArray> edited(const QByteArray& document, const QString* action)
{
    const bool hasBom = document.startsWith(Utf8Bom);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(QByteArrayView(document).sliced(hasBom ? Utf8Bom.size() : 0));
    if (decoder.hasError())
        return std::nullopt;
    const std::optional<ActionsLayout> layout = layoutOf(text);
    if (!layout)
        return std::nullopt;

    // Each removal takes the blanks before the element along, so that adding and removing our
    // action leaves no empty lines behind. All of ours lie before the root's end tag.
    qsizetype rootCloseStart = layout->rootCloseStart;
    for (auto it = layout->ours.rbegin(); it != layout->ours.rend(); ++it) {
        qsizetype from = it->from;
        while (from > 0 && isXmlSpace(text.at(from - 1)))
            --from;
        text.remove(from, it->to - from);
        rootCloseStart -= it->to - from;
    }

    if (action) {
        if (layout->rootIsEmptyTag) {
            // "<actions/>": its last two characters are "/>".
            const qsizetype slash = layout->rootOpenEnd - 2;
            text.replace(
                slash, 2, QLatin1String(">\n") + *action + QLatin1String("\n</") + layout->rootName + QLatin1Char('>'));
        } else {
            qsizetype at = rootCloseStart;
            while (at > layout->rootOpenEnd && isXmlSpace(text.at(at - 1)))
                --at;
            QString insertion = QLatin1Char('\n') + *action;
            if (at == rootCloseStart)
                insertion += QLatin1Char('\n');
            text.insert(at, insertion);
        }
    }

    QByteArray result = hasBom ? QByteArray(Utf8Bom.data(), Utf8Bom.size()) : QByteArray();
    result += text.toUtf8();
    // A program path with a character that XML cannot hold would make the whole file unreadable
    // for Thunar, the user's actions included; such a result is never written.
    if (!layoutOf(text))
        return std::nullopt;
    return result;
}

} // namespace

QString thunarAction(const QString& program)
{
    QString element;
    QXmlStreamWriter writer(&element);
    const auto child = [&](const char* name, const QString& value) {
        writer.writeCharacters(QStringLiteral("\n\t"));
        writer.writeTextElement(QLatin1String(name), value);
    };
    writer.writeStartElement(QStringLiteral("action"));
    child("icon", QStringLiteral("document-edit"));
    child("name", QStringLiteral("Description"));
    child("unique-id", QLatin1String(ThunarActionId));
    // Thunar expands %F (every selected path) and %% itself, then runs the command through /bin/sh -c.
    child("command", doublePercentSigns(shellSingleQuote(program)) + QStringLiteral(" %F"));
    child("description", QStringLiteral("Edit the description of this item"));
    child("patterns", QStringLiteral("*"));
    writer.writeCharacters(QStringLiteral("\n\t"));
    for (const char* kind : {"directories", "audio-files", "image-files", "other-files", "text-files", "video-files"})
        writer.writeEmptyElement(QLatin1String(kind));
    writer.writeCharacters(QStringLiteral("\n"));
    writer.writeEndElement();
    return element;
}

QByteArray emptyThunarActions()
{
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n</actions>\n");
}

std::optional<QByteArray> withThunarAction(const QByteArray& document, const QString& action)
{
    return edited(document, &action);
}

std::optional<QByteArray> withoutThunarAction(const QByteArray& document)
{
    return edited(document, nullptr);
}

} // namespace bw
