#pragma once

#include <QApplication>

namespace bw {

// The application object. No exception may cross Qt's event loop: anything that a handler did not
// catch is reported here with the error box, and the event is dropped.
class Application : public QApplication {
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace bw
