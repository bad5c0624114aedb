#pragma once

class QDialog;
class QLabel;
class QProgressBar;
class QPushButton;
class QString;

namespace bw {

// What a window of long work shows: a line of text, a bar below it and Cancel at the bottom
// right, laid out in dialog and named as the tests and screen readers find them.
struct ProgressParts {
    QLabel* label;
    QProgressBar* bar;
    QPushButton* cancel;
};
ProgressParts addProgressParts(QDialog* dialog, const QString& cancelToolTip);

} // namespace bw
