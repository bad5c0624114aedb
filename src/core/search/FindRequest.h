#pragma once

#include <QString>

namespace bw {

// What a search run looks for: the name as typed, the wildcard pattern made of it, and the window
// caption that says so.
struct FindRequest {
    QString name;
    QString pattern;
    QString caption;
};

// Turns the typed name into the wildcard pattern and the caption: nothing or "*.*" finds all
// files; a name holding a "*" or a "." is the pattern itself; any other name is looked for
// anywhere in a name ("*name*"). The caption quotes the name as typed.
FindRequest findRequestFor(const QString& name);

} // namespace bw
