// Starts the built quillmar as a process of its own, with no display, its XDG folders in a
// temporary folder, and collects its exit status and both outputs.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace quillmar::test {

struct ProgramResult {
    int status = -1;  // the exit status; -1 when the program did not end by itself
    std::string out, err;
};

// The environment of the tests, minus the display and the XDG folders, plus `extra`.
inline std::vector<std::string> QuillmarEnvironment(const std::map<std::string, std::string>& extra) {
    const std::vector<std::string> dropped = {"DISPLAY",        "WAYLAND_DISPLAY", "XDG_CONFIG_HOME",
                                              "XDG_STATE_HOME", "XDG_DATA_HOME",   "QT_QPA_PLATFORM"};
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('='));
        bool drop = extra.count(name) > 0;
        for (const std::string& d : dropped) drop = drop || name == d;
        if (!drop) environment.push_back(entry);
    }
    for (const auto& [name, value] : extra) environment.push_back(name + "=" + value);
    return environment;
}

// A program started and not waited for: its process and the reading ends of its outputs.
struct StartedProgram {
    pid_t pid = -1;
    int out = -1;
    int err = -1;
};

// Starts program (QUILLMAR_BINARY unless given), after `prefix` (a wrapper such as strace),
// with arguments in that environment; standard input is /dev/null. `inChild` runs in the new
// process just before the program starts, to change its standard streams (close one, say). The
// caller reads the outputs and waits for the process.
inline StartedProgram StartQuillmar(const std::vector<std::string>& arguments,
                                    const std::map<std::string, std::string>& extra,
                                    const std::vector<std::string>& prefix = {},
                                    const std::string& program = QUILLMAR_BINARY,
                                    const std::function<void()>& inChild = {}) {
    std::vector<std::string> environment = QuillmarEnvironment(extra);
    std::vector<std::string> args = prefix;
    args.push_back(program);
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);

    StartedProgram started;
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0) return started;
    if (pipe(errPipe) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return started;
    }
    pid_t child = fork();
    if (child == 0) {
        int devNull = open("/dev/null", O_RDONLY);
        dup2(devNull, 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        close(outPipe[0]);
        close(errPipe[0]);
        if (inChild) inChild();
        execvpe(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    started.pid = child;
    started.out = outPipe[0];
    started.err = errPipe[0];
    return started;
}

// Reads both outputs of a started program until it ends (or kills it after timeoutSeconds)
// and waits for it.
inline ProgramResult FinishProgram(StartedProgram started, int timeoutSeconds = 120) {
    ProgramResult result;
    if (started.pid < 0) return result;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    pollfd fds[2] = {{started.out, POLLIN, 0}, {started.err, POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int openPipes = 2;
    bool timedOut = false;
    while (openPipes > 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            timedOut = true;
            kill(started.pid, SIGKILL);
            break;
        }
        if (poll(fds, 2, 200) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[4096];
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --openPipes;
            }
        }
    }
    for (pollfd& p : fds)
        if (p.fd >= 0) close(p.fd);
    int status = 0;
    waitpid(started.pid, &status, 0);
    if (!timedOut && WIFEXITED(status)) result.status = WEXITSTATUS(status);
    return result;
}

// Runs QUILLMAR_BINARY with arguments and the environment of the tests, minus the display and
// the XDG folders, plus `extra`.
inline ProgramResult RunQuillmar(const std::vector<std::string>& arguments,
                                 const std::map<std::string, std::string>& extra, int timeoutSeconds = 120,
                                 const std::string& program = QUILLMAR_BINARY) {
    return FinishProgram(StartQuillmar(arguments, extra, {}, program), timeoutSeconds);
}

}  // namespace quillmar::test
