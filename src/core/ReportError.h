#pragma once

namespace bw {

struct AppError;

// Shows the error being handled in the one error box of the program: number, text and the closing
// apology, OK only, exclamation icon, titled "Error!". Call it inside a catch block; anything that
// is not an AppError is shown as an unexpected error with its own text.
void ReportError();
void ReportError(const AppError& error);
// The error being handled, as the box would show it: an AppError as it is, anything else as the
// unexpected error that ReportError() shows. Call it inside a catch block.
AppError currentError();

} // namespace bw
