// BuildFileList against a plain transcription of its rules (lists per folder, the folder list
// before the file list, recursion per folder) over random trees, exclude texts and file
// patterns. The pattern languages themselves are tested on their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "FileList.h"
#include "Path.h"
#include "Pattern.h"
#include "PosixFileSystem.h"
#include "TempTree.h"

namespace quillmar {
namespace {

namespace fs = std::filesystem;
using Entries = std::vector<std::string>;

// The rules step by step, as slowly and literally as they read. A folder is tried on the file
// pattern by its path below the top folder (topSize characters).
Entries Reference(const std::string& path, const std::string& exclude, bool includeFiles, bool recurse,
                  std::size_t topSize = std::string::npos) {
    if (ExcludeStopsRecursion(exclude)) recurse = false;
    std::vector<std::string> patterns;
    for (std::size_t start = 0;;) {
        std::size_t end = exclude.find(';', start);
        patterns.push_back(exclude.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    auto excluded = [&](const std::string& full) {
        for (const std::string& p : patterns)
            if (!p.empty() && MatchesExclude(full, p)) return true;
        return false;
    };
    std::string folder = AddBackslash(path), filePattern;
    if (GetFileName(path).find('*') != std::string::npos) {
        folder = GetPath(path);
        filePattern = GetFileName(path);
    }
    if (topSize == std::string::npos) topSize = folder.size();

    std::vector<std::string> names;
    std::error_code error;
    for (const fs::directory_entry& e : fs::directory_iterator(folder, error))
        names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    Entries folders, files;
    for (const std::string& name : names) {
        fs::file_status status = fs::symlink_status(folder + name);
        if (fs::is_directory(status)) {
            if (!excluded(folder + name + "/")) folders.push_back(folder + name + "/");
        } else if (includeFiles && (fs::is_regular_file(status) || fs::is_symlink(status))) {
            if (excluded(folder + name)) continue;
            if (!filePattern.empty() && !MatchesFilePattern(name, filePattern)) continue;
            files.push_back(folder + name);
        }
    }
    Entries result;
    for (const std::string& f : folders) {
        Entries below = recurse ? Reference(f + filePattern, exclude, includeFiles, true, topSize) : Entries{};
        bool left = MatchesExclude(f, exclude) || (!filePattern.empty() && !MatchesExclude(f.substr(topSize), filePattern));
        if (!left) result.push_back(f);
        result.insert(result.end(), below.begin(), below.end());
    }
    result.insert(result.end(), files.begin(), files.end());
    return result;
}

void MakeRandomTree(std::mt19937& random, const std::string& folder, int depth) {
    static const std::vector<std::string> kNames = {"a.tmp", "b.TXT", "c.txt", "B",  "C",     ".h",
                                                    "x y",   "q;r",   "n1",    "-d", "e.bak", "Tmp"};
    int count = static_cast<int>(random() % 9);
    for (int i = 0; i < count; ++i) {
        const std::string& name = kNames[random() % kNames.size()];
        std::string path = folder + name;
        if (fs::exists(fs::symlink_status(path))) continue;
        switch (random() % 4) {
            case 0:
                if (depth < 3) {
                    fs::create_directory(path);
                    MakeRandomTree(random, path + "/", depth + 1);
                    break;
                }
                [[fallthrough]];
            case 1:
            case 2:
                test::WriteFile(path, name);
                break;
            default:
                fs::create_symlink("..", path);
                break;
        }
    }
}

TEST(FileListOrder, AgreesWithThePlainRulesOnRandomTrees) {
    const std::vector<std::string> excludes = {
        "",    "*.tmp", "*/B/", "*.tmp;.", "/nr",     "*/C/;*.txt", " *.tmp", "*/q;r/", "*[0-9]",
        "*#/", ".",     "*/?/", "*/B/*",   "*[!a-z]", "*.TMP",      ";;",     "*x y*",  "*/C/;*/B/;*.bak"};
    const std::vector<std::string> filePatterns = {"", "*.tmp", "*.TXT", "*C*", "?*", "*", "*.?"};
    std::mt19937 random(7);
    PosixFileSystem posix;
    NoEventPump pump;
    for (int round = 0; round < 20; ++round) {
        test::TempDir tmp;
        const std::string top = tmp / "S/";
        fs::create_directory(top);
        MakeRandomTree(random, top, 0);
        for (const std::string& exclude : excludes) {
            for (const std::string& pattern : filePatterns) {
                for (bool includeFiles : {true, false}) {
                    std::string path = top + pattern;
                    SCOPED_TRACE("round " + std::to_string(round) + ", path " + path + ", exclude '" +
                                 exclude + "'" + (includeFiles ? "" : ", folders only"));
                    FileListResult got = BuildFileList(posix, pump, path, exclude, {.includeFiles = includeFiles});
                    ASSERT_EQ(got.entries.Paths(), Reference(path, exclude, includeFiles, true));
                    EXPECT_TRUE(got.complete);
                }
            }
        }
    }
}

}  // namespace
}  // namespace quillmar
