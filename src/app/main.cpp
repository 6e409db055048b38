// quillmar: the main window, or a batch over the stored pairs from the command line, with or
// without a display. What needs no window (the help, the version, a past log, a batch with
// --hide and no display) runs here on QtCore alone; the window comes from its own module.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Environment.h"
#include "HeadlessBatch.h"
#include "PastLogs.h"
#include "PosixFileSystem.h"
#include "Version.h"
#include "WindowMain.h"

using namespace quillmar;

namespace {

// A standard stream started closed (a job run with 2>&-) would be the next file opened: the run
// lock, a log or a copy would then take what is printed. /dev/null takes its place.
void KeepStandardStreamsOpen() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        const int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
}

void PrintHelp(const std::string& help) {
    // The help's lines end with CR LF in the message box; a terminal gets plain line feeds.
    std::string text;
    for (char c : help)
        if (c != '\r') text += c;
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Prints the log of the n-th last run as it is stored; touches nothing, needs no display.
int PrintPastLog(std::size_t n) {
    const std::string logFile = LogFileLocation();
    PosixFileSystem fs;
    const std::string path = NthLastLog(fs, logFile, n);
    std::unique_ptr<File> file;
    if (path.empty() || !fs.OpenRead(path, file)) {
        std::fprintf(stderr,
                     "quillmar: there is no log for --log %zu (1 is the last run's log; the logs of up to %zu "
                     "runs before it are kept in %s)\n",
                     n, kPastLogsKept, PastLogsFolder(logFile).c_str());
        return 2;
    }
    std::vector<char> buffer(1 << 16);
    for (std::uint64_t at = 0;;) {
        std::size_t got = 0;
        if (FsStatus s = file->ReadAt(at, buffer.data(), buffer.size(), got); !s) {
            std::fprintf(stderr, "quillmar: %s\n", s.Describe().c_str());
            return 2;
        }
        if (got == 0) break;
        if (std::fwrite(buffer.data(), 1, got, stdout) != got) return 2;
        at += got;
    }
    (void)file->Close();
    return std::fflush(stdout) == 0 ? 0 : 2;
}

#ifdef QUILLMAR_WINDOW_LINKED
int RunWindow(int argc, char** argv) { return QuillmarWindowMain(argc, argv); }
#else
// The folder of the running program, with its trailing separator; "" when unknown (no /proc,
// say). Only an absolute folder counts: a module named relative to it would be looked up in
// the working folder or along the library search path, where anyone may have put one.
std::string ProgramFolder() {
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0 || path[0] != '/') return {};
    std::string folder(path, static_cast<std::size_t>(length));
    return folder.substr(0, folder.rfind('/') + 1);
}

// Loads the window's module: installed, from the library folder beside the program's; in a
// build tree, from the program's own folder.
int RunWindow(int argc, char** argv) {
    const std::string folder = ProgramFolder();
    if (folder.empty()) {
        std::fprintf(stderr, "quillmar: cannot load the window: the program's own folder is unknown (is /proc mounted?)\n");
        return 2;
    }
    for (const std::string& path : {folder + QUILLMAR_WINDOW_MODULE, folder + "quillmar-window.so"}) {
        if (::access(path.c_str(), F_OK) != 0) continue;
        void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            std::fprintf(stderr, "quillmar: cannot load the window: %s\n", ::dlerror());
            return 2;
        }
        auto entry = reinterpret_cast<int (*)(int, char**)>(::dlsym(module, QUILLMAR_WINDOW_ENTRY));
        if (!entry) {
            std::fprintf(stderr, "quillmar: %s holds no window\n", path.c_str());
            return 2;
        }
        // The module stays loaded until the process ends: Qt's own clean-up runs at exit.
        return entry(argc, argv);
    }
    std::fprintf(stderr, "quillmar: the window's module is missing (%s%s)\n", folder.c_str(),
                 QUILLMAR_WINDOW_MODULE);
    return 2;
}
#endif

}  // namespace

int main(int argc, char** argv) {
    KeepStandardStreamsOpen();
    std::vector<std::string> arguments(argv + 1, argv + argc);
    CommandLine line = CommandLine::FromArguments(arguments);
    const bool display = DisplayAvailable();

    if (std::string problem = line.Problem(); !problem.empty()) {
        // Nothing runs and nothing is stored: a mistyped switch must never start a real run.
        std::fprintf(stderr, "quillmar: %s\n", problem.c_str());
        return 2;
    }
    if (line.Has("-version")) {
        std::printf("quillmar %d.%d\n", kVersionMajor, kVersionMinor);
        return 0;
    }
    if (line.IsHelpRequest()) {
        // Always on standard output, never in a box: $(quillmar --help) must not wait for a click.
        PrintHelp(HelpText(ProgramName(argc > 0 ? argv[0] : "quillmar")));
        return 0;
    }

    if (line.Has("-log")) return PrintPastLog(line.LogNumber());

    const bool commandLineRun = line.IsBatch() || line.IsOnePairRun() || line.Has("-undo");
    const bool hiddenRun = commandLineRun && line.Has("-hide");
    if (!display && !hiddenRun) {
        std::fprintf(stderr,
                     "quillmar: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); without a display "
                     "only a batch or a named pair with --hide can run, such as: quillmar --runall --hide\n");
        return 2;
    }
#ifndef QUILLMAR_WINDOW_BATCHES
    // Nothing to show and nobody to ask: the batch runs without the window's libraries.
    // A display named but gone (a crontab's DISPLAY=:0 after logging out) would make the
    // window's toolkit abort: a hidden run goes on without it.
    if (!display || (hiddenRun && !DisplayAnswers())) return RunHeadless(line);
#endif
    return RunWindow(argc, argv);
}
