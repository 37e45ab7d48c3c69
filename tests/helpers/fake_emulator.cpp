// Stands in for an emulator program in tests. It writes what it was started
// with (arguments, a few environment variables, its nice value, its session)
// to FAKE_EMU_RECORD_DIR/<pid>.txt, then behaves as FAKE_EMU_MODE (or an
// argument "--fake-mode=MODE") says:
//   run (default)  keep running until a signal ends it
//   fail           print FAKE_EMU_ERROR (or a default text) on stderr, exit 1
//   ignoreterm     like run, but SIGTERM is ignored
//   exit           exit 0 at once
// Help queries ("-help", "help", "...,help") print nothing and exit at once,
// so a probe learns nothing and leaves the arguments as they are.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

extern char **environ;

static void writeRecord(int argc, char **argv)
{
    const char *dir = std::getenv("FAKE_EMU_RECORD_DIR");
    if (!dir || !*dir)
        return;
    const std::string path = std::string(dir) + "/" + std::to_string(getpid()) + ".txt";
    const std::string tmp = path + ".tmp";
    FILE *f = std::fopen(tmp.c_str(), "w");
    if (!f)
        return;
    for (int i = 1; i < argc; ++i)
        std::fprintf(f, "arg=%s\n", argv[i]);
    for (const char *name : {"SDL_VIDEODRIVER", "QEMU_AUDIO_DRV", "FAKE_EMU_TAG"}) {
        const char *v = std::getenv(name);
        std::fprintf(f, "env %s=%s\n", name, v ? v : "<unset>");
    }
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, 0);
    std::fprintf(f, "nice=%d\n", nice);
    std::fprintf(f, "session_leader=%d\n", getsid(0) == getpid() ? 1 : 0);
    char cwd[4096];
    std::fprintf(f, "cwd=%s\n", getcwd(cwd, sizeof cwd) ? cwd : "");
    std::fclose(f);
    // Readers see the file only once it is complete.
    std::rename(tmp.c_str(), path.c_str());
}

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-help" || a == "help" ||
            (a.size() >= 5 && a.compare(a.size() - 5, 5, ",help") == 0))
            return 0;
    }
    std::string mode = std::getenv("FAKE_EMU_MODE") ? std::getenv("FAKE_EMU_MODE") : "run";
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--fake-mode=", 12) == 0)
            mode = argv[i] + 12;

    writeRecord(argc, argv);

    if (mode == "fail") {
        const char *text = std::getenv("FAKE_EMU_ERROR");
        std::fprintf(stderr, "%s\n", text ? text : "fake_emulator: could not open disk image");
        return 1;
    }
    if (mode == "exit")
        return 0;
    if (mode == "ignoreterm")
        std::signal(SIGTERM, SIG_IGN);
    std::printf("fake_emulator running\n");
    std::fflush(stdout);
    for (;;)
        pause();
}
