/*
 * Asks whether to delete the selected descriptions. The second button, No, is the default, and an
 * answer other than Yes counts as a refusal.
 */
#include "ConfirmDelete.h"

#include "platform/Prompter.h"

#include <QString>

namespace bw {

bool confirmDeleteDescriptions()
{
    return Prompter::current().msgBox(
               QStringLiteral("Are you sure you want to delete the description for the selected file(s)?\r\r"
                              "Note: Pressing 'Yes' will only delete the description, NOT the file itself."),
               Prompter::YesNo | Prompter::DefaultButton2, QStringLiteral("Confirm Delete"))
        == Prompter::Yes;
}

} // namespace bw
