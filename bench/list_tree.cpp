// Times BuildFileList over a large tree beside `find DIR -printf ''`, both on a warm cache.
//
//   list_tree [--dir DIR] [--runs N] [--exclude TEXT] [--keep]
//
// Without --dir it builds a tree of 100,000 empty files in 1,000 folders below $TMPDIR (or
// /tmp) and removes it at the end unless --keep is given. --exclude passes an exclude text, to
// see what matching costs.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FileList.h"
#include "PosixFileSystem.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kTopFolders = 100;
constexpr int kSubFolders = 9;  // per top folder: 100 + 900 = 1,000 folders
constexpr int kFilesPerFolder = 100;

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void MakeFiles(const std::string& folder) {
    char name[32];
    for (int f = 0; f < kFilesPerFolder; ++f) {
        std::snprintf(name, sizeof name, "file_%05d.txt", f);
        std::ofstream(folder + "/" + name);
    }
}

std::string MakeTree() {
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/quillmar-bench-XXXXXX";
    if (!::mkdtemp(templ.data())) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    char name[32];
    for (int t = 0; t < kTopFolders; ++t) {
        std::snprintf(name, sizeof name, "/folder_%03d", t);
        std::string top = templ + name;
        std::filesystem::create_directory(top);
        MakeFiles(top);
        for (int s = 0; s < kSubFolders; ++s) {
            std::snprintf(name, sizeof name, "/sub_%d", s);
            std::filesystem::create_directory(top + name);
            MakeFiles(top + name);
        }
    }
    return templ;
}

std::string ShellQuote(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir;
    std::string exclude;
    int runs = 5;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--dir" && i + 1 < argc) dir = argv[++i];
        else if (arg == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--exclude" && i + 1 < argc) exclude = argv[++i];
        else if (arg == "--keep") keep = true;
        else {
            std::fprintf(stderr, "usage: list_tree [--dir DIR] [--runs N] [--exclude TEXT] [--keep]\n");
            return 2;
        }
    }
    bool generated = dir.empty();
    if (generated) {
        std::printf("building %d files in %d folders...\n", kTopFolders * (1 + kSubFolders) * kFilesPerFolder,
                    kTopFolders * (1 + kSubFolders));
        dir = MakeTree();
    }
    std::printf("tree: %s\n", dir.c_str());

    quillmar::PosixFileSystem fs;
    quillmar::NoEventPump pump;
    std::size_t entries = 0;
    auto listOnce = [&] {
        Clock::time_point start = Clock::now();
        quillmar::FileListResult result = quillmar::BuildFileList(fs, pump, dir, exclude, quillmar::kWholeTree);
        double ms = Milliseconds(Clock::now() - start);
        entries = result.entries.size();
        return ms;
    };
    const std::string findCommand = "find " + ShellQuote(dir) + " -printf ''";
    auto findOnce = [&] {
        Clock::time_point start = Clock::now();
        int rc = std::system(findCommand.c_str());
        double ms = Milliseconds(Clock::now() - start);
        if (rc != 0) std::fprintf(stderr, "find exited with %d\n", rc);
        return ms;
    };

    // Warm the cache for both before timing.
    listOnce();
    findOnce();
    std::vector<double> listTimes, findTimes;
    for (int r = 0; r < runs; ++r) {
        listTimes.push_back(listOnce());
        findTimes.push_back(findOnce());
    }
    double list = Median(listTimes), find = Median(findTimes);
    std::printf("BuildFileList: %.1f ms (%zu entries, median of %d)\n", list, entries, runs);
    std::printf("find:          %.1f ms (median of %d)\n", find, runs);
    std::printf("ratio:         %.2f\n", list / find);

    if (generated && !keep) {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    } else if (generated) {
        std::printf("kept %s\n", dir.c_str());
    }
    return 0;
}
