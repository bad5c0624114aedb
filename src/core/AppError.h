#pragma once

#include <QString>
#include <exception>

namespace bw {

// Error numbers that callers test or that the boxes show.
namespace ErrorNumber {
inline constexpr int Overflow = 6; // a number that does not fit its integer type
inline constexpr int TypeMismatch = 13; // a value of the wrong kind: a text that is not a date
inline constexpr int InvalidUseOfNull = 94; // a missing value read as text
inline constexpr int NoCurrentRecord = 3021;
inline constexpr int DuplicateKey = 3022;
inline constexpr int RecordDeleted = 3167;
inline constexpr int ItemNotFound = 3265; // a field name the table does not have
inline constexpr int Unexpected = 51; // anything that is not an AppError
} // namespace ErrorNumber

// The one error type thrown inside core and the platform layers. It is caught at the boundary
// of each handler or shared routine and shown by ReportError().
struct AppError : std::exception {
    AppError(int number, QString text)
        : number(number)
        , text(std::move(text))
    {
    }
    const char* what() const noexcept override;

    int number;
    QString text;

private:
    mutable QByteArray m_what;
};

// An error for a failed system call: errno's number and text, with the operation and the path.
AppError systemError(int errnum, const QString& operation, const QString& path);

} // namespace bw
