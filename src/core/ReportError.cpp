#include "ReportError.h"

#include "AppError.h"
#include "platform/Prompter.h"

#include <exception>
#include <new>

namespace bw {

void ReportError(const AppError& error)
{
    activePrompter().msgBox(QStringLiteral("Error Number: %1\rError Description: %2\r\r"
                                           "I'm sorry for any inconvenience this may have caused for you.")
                                .arg(error.number)
                                .arg(error.text),
        Prompter::OkOnly | Prompter::IconExclamation, QStringLiteral("Error!"));
}

void ReportError()
{
    try {
        throw;
    } catch (const AppError& e) {
        ReportError(e);
    } catch (const std::bad_alloc&) {
        ReportError(AppError(7, QStringLiteral("Out of memory.")));
    } catch (const std::exception& e) {
        ReportError(AppError(ErrorNumber::Unexpected, QString::fromLocal8Bit(e.what())));
    } catch (...) {
        ReportError(AppError(ErrorNumber::Unexpected, QStringLiteral("An unexpected error occurred.")));
    }
}

} // namespace bw
