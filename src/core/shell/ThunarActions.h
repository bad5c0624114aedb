#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace bw {

// Thunar's custom actions live in one file, uca.xml, which also holds the user's own actions. We
// change only our <action> (the one whose <unique-id> is ThunarActionId) and keep every other byte
// of the file as it was, so that an edit never reformats or loses what the user made.

inline constexpr char ThunarActionId[] = "blurbwise-description";

// Our <action> element, starting program for the clicked item.
QString thunarAction(const QString& program);

// An <actions> document without any action, for a user who has no uca.xml and no system one.
QByteArray emptyThunarActions();

// The document with every action of ours removed and `action` appended as the last one. Nothing
// (std::nullopt) when the document is not a well-formed UTF-8 <actions> document, which must then
// be left alone.
std::optional<QByteArray> withThunarAction(const QByteArray& document, const QString& action);

// The document with every action of ours removed; std::nullopt as above.
std::optional<QByteArray> withoutThunarAction(const QByteArray& document);

} // namespace bw
