#include "ReportError.h"

#include "AppError.h"
#include "platform/Prompter.h"

#include <exception>
#include <new>

namespace bw {

void ReportError(const AppError& error)
{
    Prompter::current().msgBox(QStringLiteral("Error Number: %1\rError Description: %2\r\r"
                                              "I'm sorry for any inconvenience this may have caused for you.")
                                   .arg(error.number)
                                   .arg(error.text),
        Prompter::OkOnly | Prompter::IconExclamation, QStringLiteral("Error!"));
}

AppError currentError()
{
    try {
        throw;
    } catch (const AppError& e) {
        return e;
    } catch (const std::bad_alloc&) {
        return AppError(7, QStringLiteral("Out of memory."));
    } catch (const std::exception& e) {
        return AppError(ErrorNumber::Unexpected, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        return AppError(ErrorNumber::Unexpected, QStringLiteral("An unexpected error occurred."));
    }
}

void ReportError()
{
    ReportError(currentError());
}

} // namespace bw
