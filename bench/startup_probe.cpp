// Times a program from exec to the mapping of its first top-level window with
// a given title, watched from outside through the X server:
//   startup_probe TITLE PROGRAM [ARGS...]
// prints the milliseconds and ends the program (SIGTERM, then SIGKILL).
#include <X11/Xlib.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The monotonic clock does not jump when the system time is set, so differences between two calls
// are true durations.
double nowMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// The title must match exactly. A window that has no name, or is already gone, counts as no match;
// the name Xlib hands out has to be released with XFree.
bool hasTitle(Display *dpy, Window w, const char *title)
{
    char *name = nullptr;
    if (!XFetchName(dpy, w, &name) || !name)
        return false;
    const bool same = std::strcmp(name, title) == 0;
    XFree(name);
    return same;
}

// Xlib's default handler ends the program on a protocol error, so this one has to be installed
// before the first window is queried.
int ignoreErrors(Display *, XErrorEvent *)
{
    return 0; // a window may vanish between its event and our query
}

// Gives the program 300 * 10 ms, about 3 seconds, to end after SIGTERM. After SIGKILL the wait may
// block, since that signal cannot be ignored.
void endChild(pid_t pid)
{
    kill(pid, SIGTERM);
    for (int i = 0; i < 300; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: startup_probe TITLE PROGRAM [ARGS...]\n");
        return 2;
    }
    const char *title = argv[1];
    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "startup_probe: no X display\n");
        return 2;
    }
    XSetErrorHandler(ignoreErrors);
    const Window root = DefaultRootWindow(dpy);
    // Selected and synced before the fork: the server then knows of the interest before the child
    // can map anything, and no early window is missed.
    XSelectInput(dpy, root, SubstructureNotifyMask);
    XSync(dpy, False);

    const double start = nowMs();
    const pid_t pid = fork();
    if (pid < 0)
        return 2;
    if (pid == 0) {
        // execv does not search PATH, so PROGRAM must be a path. The program sees itself as its
        // first argument. _exit leaves the parent's exit handlers and buffered output alone if the
        // exec fails.
        execv(argv[2], argv + 2);
        _exit(127);
    }

    const int fd = ConnectionNumber(dpy);
    double elapsed = -1;
    while (elapsed < 0 && nowMs() - start < 30000) {
        // Emptied before select: events Xlib has already read into its own queue no longer make
        // the socket readable, and waiting first could overlook them.
        while (elapsed < 0 && XPending(dpy)) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            // Events reported through the root concern its direct children, which leaves out
            // windows nested in others. The title is read when the window is mapped.
            if (ev.type == MapNotify && ev.xmap.event == root &&
                hasTitle(dpy, ev.xmap.window, title))
                elapsed = nowMs() - start;
        }
        if (elapsed >= 0)
            break;
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            std::fprintf(stderr, "startup_probe: %s ended before showing a window\n", argv[2]);
            XCloseDisplay(dpy);
            return 1;
        }
        fd_set set;
        FD_ZERO(&set);
        FD_SET(fd, &set);
        // Set anew on each round because Linux changes it. The 50 ms limit lets the loop notice an
        // ended child or the 30 s deadline even when no event arrives.
        timeval tv{0, 50000};
        select(fd + 1, &set, nullptr, nullptr, &tv);
    }
    endChild(pid);
    XCloseDisplay(dpy);
    if (elapsed < 0) {
        std::fprintf(stderr, "startup_probe: no window titled \"%s\" within 30 s\n", title);
        return 1;
    }
    std::printf("%.2f\n", elapsed);
    return 0;
}
