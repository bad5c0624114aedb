#pragma once

namespace bw::cli {

// The whole of blurb: reads the command line, runs the command, and returns the exit status.
// Errors end up on standard error, never as an exception.
int run(int argc, char** argv);

} // namespace bw::cli
