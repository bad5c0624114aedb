// bench_mapwait TITLE-PREFIX COMMAND [ARGUMENT...]
//
// Starts COMMAND and ends it as soon as it maps a top-level window whose title starts with
// TITLE-PREFIX; then exits 0. bench/run times a peer dialog program with it, up to the moment its
// dialog is on screen, the same point at which Blurbwise's benchmark hook closes its first dialog.
// Exits 1 when the command ends first or nothing is mapped within 30 seconds. Needs no window
// manager: top-level windows are then children of the root window.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string property(Display* display, Window window, Atom name, Atom type)
{
    Atom actualType;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(display, window, name, 0, 1024, False, type, &actualType, &format, &count, &after, &data)
            == Success
        && data) {
        if (format == 8)
            text.assign(reinterpret_cast<const char*>(data), count);
        XFree(data);
    }
    return text;
}

bool titleStartsWith(Display* display, Window window, const std::string& prefix)
{
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    for (const std::string& title :
        {property(display, window, netName, utf8), property(display, window, XA_WM_NAME, AnyPropertyType)}) {
        if (title.compare(0, prefix.size(), prefix) == 0)
            return true;
    }
    return false;
}

// A window may be gone by the time its map is read (a splash closed at once): the property read
// then fails with BadWindow, which must not end the watch, as Xlib's default handler would.
int ignoreGoneWindows(Display*, XErrorEvent* error)
{
    if (error->error_code != BadWindow)
        std::fprintf(stderr, "bench_mapwait: X error %d\n", int(error->error_code));
    return 0;
}

double secondsSince(const timespec& start)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec - start.tv_sec) + double(now.tv_nsec - start.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_mapwait TITLE-PREFIX COMMAND [ARGUMENT...]\n");
        return 2;
    }
    const std::string prefix = argv[1];
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "bench_mapwait: cannot open the display\n");
        return 2;
    }
    XSetErrorHandler(ignoreGoneWindows);
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False); // the server watches before the command can map anything

    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    const pid_t child = fork();
    if (child < 0) {
        std::perror("bench_mapwait: fork");
        return 2;
    }
    if (child == 0) {
        close(ConnectionNumber(display));
        execvp(argv[2], argv + 2);
        std::fprintf(stderr, "bench_mapwait: cannot run %s: %s\n", argv[2], std::strerror(errno));
        _exit(127);
    }

    bool found = false;
    while (!found) {
        while (!found && XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify)
                found = titleStartsWith(display, event.xmap.window, prefix);
        }
        if (found)
            break;
        int status;
        if (waitpid(child, &status, WNOHANG) == child) {
            std::fprintf(stderr, "bench_mapwait: %s ended before it showed \"%s\"\n", argv[2], prefix.c_str());
            return 1;
        }
        if (secondsSince(start) > 30) {
            std::fprintf(stderr, "bench_mapwait: %s showed no \"%s\" within 30 s\n", argv[2], prefix.c_str());
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
            return 1;
        }
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, 10); // the short timeout only serves to notice the command's end
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    XCloseDisplay(display);
    return 0;
}
