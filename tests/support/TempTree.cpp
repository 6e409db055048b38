#include "TempTree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quillmar::test {
namespace fs = std::filesystem;

TempDir::TempDir() : TempDir(fs::temp_directory_path().string()) {}

TempDir::TempDir(const std::string& parent) {
    std::string base = parent + "/quillmar-test-XXXXXX";
    std::vector<char> buffer(base.begin(), base.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed");
    m_path = std::string(buffer.data()) + "/";
}

TempDir::~TempDir() {
    std::error_code ec;
    // Give back write permission first, so read-only folders can be removed.
    for (auto it = fs::recursive_directory_iterator(m_path, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_symlink(ec)) ::chmod(it->path().c_str(), 0755);
    }
    fs::remove_all(m_path, ec);
}

void WriteFile(const std::string& path, const std::string& content) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
    // Straight into the string: tests read files of many megabytes.
    std::string out;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return out;
    struct stat st;
    std::size_t size = ::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
    out.resize(size + 1);
    std::size_t got = 0;
    for (;;) {
        if (got == out.size()) out.resize(out.size() * 2);
        ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    out.resize(got);
    return out;
}

void MakeTree(const std::string& root, const std::vector<TreeItem>& items) {
    for (const TreeItem& item : items) {
        std::string full = root + item.path;
        if (!item.path.empty() && item.path.back() == '/') {
            fs::create_directories(full);
        } else if (!item.path.empty() && item.path.back() == '@') {
            full.pop_back();
            fs::create_directories(fs::path(full).parent_path());
            if (::symlink(item.content.c_str(), full.c_str()) != 0) throw std::runtime_error("symlink " + full);
        } else {
            WriteFile(full, item.content);
        }
    }
}

static void ReadInto(const std::string& root, const std::string& relative, std::map<std::string, std::string>& out) {
    std::string folder = root + relative;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    std::vector<std::string> names;
    while (struct dirent* e = ::readdir(dir)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(dir);
    for (const std::string& n : names) {
        std::string rel = relative + n;
        struct stat st;
        if (::lstat((root + rel).c_str(), &st) != 0) continue;
        if (S_ISLNK(st.st_mode)) {
            char target[4096];
            ssize_t len = ::readlink((root + rel).c_str(), target, sizeof target);
            out[rel] = "-> " + std::string(target, len > 0 ? static_cast<std::size_t>(len) : 0);
        } else if (S_ISDIR(st.st_mode)) {
            out[rel + "/"] = "";
            ReadInto(root, rel + "/", out);
        } else if (S_ISREG(st.st_mode)) {
            out[rel] = ReadFile(root + rel);
        }
    }
}

std::map<std::string, std::string> ReadTree(const std::string& root) {
    std::map<std::string, std::string> out;
    std::string r = root;
    if (!r.empty() && r.back() != '/') r += '/';
    ReadInto(r, "", out);
    return out;
}

std::string Pattern(std::size_t size, unsigned seed) {
    std::string s(size, '\0');
    std::uint32_t x = seed * 2654435761u + 12345u;
    for (char& c : s) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    return s;
}

unsigned ModeOf(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

bool Exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

void SetMtime(const std::string& path, long long seconds) {
    struct timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
    if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        throw std::runtime_error("utimensat " + path);
}

long long GetMtime(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return -1;
    return st.st_mtim.tv_sec;
}

}  // namespace quillmar::test
