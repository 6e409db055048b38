#include "Environment.h"

#include <pwd.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace quillmar {

namespace {

std::string EnvText(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// Whether a local socket answers: false only when nothing listens there (no such socket, or
// refused); any other failure counts as an answer, so that a display is never taken for gone
// by mistake.
bool SocketAnswers(const std::string& path, bool abstract) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0;
    if (path.empty() || path.size() + offset >= sizeof address.sun_path) return true;
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return true;
    const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size());
    const bool answered = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 ||
                          (errno != ENOENT && errno != ECONNREFUSED);
    ::close(fd);
    return answered;
}

// An X display on this machine (":0", ":1.0", "unix:0") answers on its socket; any other form
// (a host, an ssh forwarding) is taken to be there.
bool XDisplayAnswers(const std::string& display) {
    const std::size_t colon = display.rfind("unix:", 0) == 0 ? 4 : 0;
    if (display.size() <= colon || display[colon] != ':') return true;
    std::string number = display.substr(colon + 1);
    number = number.substr(0, number.find('.'));
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return true;
    const std::string socket = "/tmp/.X11-unix/X" + number;
    return SocketAnswers(socket, true) || SocketAnswers(socket, false);
}

bool WaylandDisplayAnswers(const std::string& display) {
    if (display[0] == '/') return SocketAnswers(display, false);
    const std::string runtime = EnvText("XDG_RUNTIME_DIR");
    return !runtime.empty() && SocketAnswers(runtime + "/" + display, false);
}

}  // namespace

bool DisplayAvailable() { return !EnvText("DISPLAY").empty() || !EnvText("WAYLAND_DISPLAY").empty(); }

bool DisplayAnswers() {
    const std::string x = EnvText("DISPLAY");
    const std::string wayland = EnvText("WAYLAND_DISPLAY");
    const bool xAnswers = !x.empty() && XDisplayAnswers(x);
    const bool waylandAnswers = !wayland.empty() && WaylandDisplayAnswers(wayland);
    const std::string platforms = EnvText("QT_QPA_PLATFORM");
    if (platforms.empty()) return xAnswers || waylandAnswers;
    // The platforms asked for by name, tried in turn ("wayland;xcb", options after a colon):
    // one that draws on no display (offscreen, vnc) always starts, xcb and wayland need theirs
    // (a QT_QPA_PLATFORM=xcb from /etc/environment reaches cron jobs too).
    std::size_t start = 0;
    while (start <= platforms.size()) {
        std::size_t end = platforms.find(';', start);
        if (end == std::string::npos) end = platforms.size();
        const std::string entry = platforms.substr(start, end - start);
        const std::string name = entry.substr(0, entry.find(':'));
        if (name == "xcb") {
            if (xAnswers) return true;
        } else if (name.rfind("wayland", 0) == 0) {
            if (waylandAnswers) return true;
        } else if (!name.empty()) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

int WorkersAskedFor() {
    const std::string text = EnvText("QUILLMAR_WORKERS");
    if (text.empty()) return 0;
    char* end = nullptr;
    errno = 0;
    long n = std::strtol(text.c_str(), &end, 10);
    if (errno == 0 && end && *end == 0 && text[0] != '-' && text[0] != '+' && n >= 1)
        return n > 1000 ? 1000 : static_cast<int>(n);
    return 0;
}

int WorkersWanted() {
    if (const int asked = WorkersAskedFor(); asked > 0) return asked;
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    if (::sched_getaffinity(0, sizeof cpus, &cpus) == 0) return CPU_COUNT(&cpus);
    return 0;
}

bool StdoutIsTerminal() { return ::isatty(1) == 1; }
bool StderrIsTerminal() { return ::isatty(2) == 1; }

std::string HomeFolder() {
    std::string home = EnvText("HOME");
    if (!home.empty() && home[0] == '/') return home;
    // A service or "env -i" has no HOME: the password database still knows the user's home.
    if (const struct passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
        return pw->pw_dir;
    return {};
}

std::string XdgFolder(const char* variable, const char* belowHome) {
    // Only an absolute path counts: a relative one would name a folder below wherever the
    // program happened to start.
    std::string base = EnvText(variable);
    if (!base.empty() && base[0] == '/') return base;
    std::string home = HomeFolder();
    if (home.empty()) return {};
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    return (home == "/" ? std::string() : home) + "/" + belowHome;
}

void MakeOwnFolders(const std::string& folder) {
    // Every missing folder of the path, from the top down, for the user alone.
    for (std::size_t at = folder.find('/', 1);; at = folder.find('/', at + 1)) {
        std::string part = at == std::string::npos ? folder : folder.substr(0, at);
        if (!part.empty()) (void)::mkdir(part.c_str(), 0700);
        if (at == std::string::npos) break;
    }
}

std::string DefaultLogFile() {
    std::string base = XdgFolder("XDG_STATE_HOME", ".local/state");
    if (base.empty()) return {};
    std::string folder = base + "/Quillmar";
    MakeOwnFolders(folder);
    return folder + "/Quillmar.log";
}

std::string LogFileLocation() {
    std::string base = XdgFolder("XDG_STATE_HOME", ".local/state");
    return base.empty() ? std::string() : base + "/Quillmar/Quillmar.log";
}

std::string DefaultSettingsFile() {
    std::string base = XdgFolder("XDG_CONFIG_HOME", ".config");
    return base.empty() ? std::string() : base + "/Quillmar/Quillmar.conf";
}

}  // namespace quillmar
