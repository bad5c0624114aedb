#pragma once

namespace bw::cli {

struct Command;

// The texts of blurb --help and blurb COMMAND --help, on standard output. The man page is written
// from them, so they say everything a user can rely on.
void printMainHelp();
void printCommandHelp(const Command& command);

} // namespace bw::cli
