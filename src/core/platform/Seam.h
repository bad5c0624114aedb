#pragma once

namespace bw {

// One replaceable platform layer: Prompter, FileDialogs, ShellOpener, WaitCursor, DriveSource,
// ProgramEnd, MonotonicClock, FileComments, HardLinks and MountSource each derive from Seam<Self>.
// The program installs its implementations at start and tests install fakes, all through the same
// three calls:
//
//   Layer::install(&impl);   // from now on current() is impl; the caller keeps ownership
//   Layer::reset();          // back to the fallback (install(nullptr) does the same)
//   Layer::current();        // the installed implementation, else the fallback; never null
//
// The one default rule: until something is installed, current() is the layer's fallback, which
// is what the core can do on its own without a desktop. That is the real thing where the core has
// it (the mount table, the monotonic clock, the file system's comments); nothing at all where
// doing nothing is harmless (no hourglass, nothing started, nothing more before an exit); and, for
// a layer that would have to answer in the user's place (a message box, a file dialog), a stop
// with a message, because no answer is safe to invent.
//
// Each layer defines its fallback in its own .cpp by specialising fallback(), declared beside the
// layer's interface. Install and reset on the window thread, while no other thread uses the layer.
template <class Layer> class Seam {
public:
    static Layer& current() { return s_installed ? *s_installed : fallback(); }
    static void install(Layer* layer) { s_installed = layer; }
    static void reset() { s_installed = nullptr; }

private:
    static Layer& fallback();
    static inline Layer* s_installed = nullptr;
};

} // namespace bw
