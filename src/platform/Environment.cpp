#include "Environment.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace quillmar {

namespace {

std::string EnvText(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

}  // namespace

bool DisplayAvailable() { return !EnvText("DISPLAY").empty() || !EnvText("WAYLAND_DISPLAY").empty(); }

bool StdoutIsTerminal() { return ::isatty(1) == 1; }
bool StderrIsTerminal() { return ::isatty(2) == 1; }

std::string DefaultLogFile() {
    std::string base = EnvText("XDG_STATE_HOME");
    if (base.empty() || base[0] != '/') {
        std::string home = EnvText("HOME");
        base = (home.empty() ? std::string("/tmp") : home) + "/.local/state";
    }
    std::string folder = base + "/Quillmar";
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return folder + "/Quillmar.log";
}

}  // namespace quillmar
