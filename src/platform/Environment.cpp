#include "Environment.h"

#include <pwd.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace quillmar {

namespace {

std::string EnvText(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

}  // namespace

bool DisplayAvailable() { return !EnvText("DISPLAY").empty() || !EnvText("WAYLAND_DISPLAY").empty(); }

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
