// Random trees for tests that compare runs: a source tree, an earlier target state for it
// (files equal, older, newer, of another size or mode, links, items in the way, extras), made
// on the disk, and read back as every item's kind, bytes or link text, mode and date.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "TempTree.h"

namespace quillmar::test {

inline constexpr long long kBase = 1600000000;

// One item to make: a folder ("x/"), a file or a link, with its mode and date.
struct Item {
    std::string path;  // relative
    enum Kind { Folder, File, Link } kind = File;
    std::string content;  // bytes, or the link's text
    unsigned mode = 0644;
    long long mtime = kBase;
};

class TreeMaker {
public:
    explicit TreeMaker(unsigned seed) : m_random(seed) {}

    int Below(int n) { return static_cast<int>(m_random() % static_cast<unsigned>(n)); }
    bool Chance(int percent) { return Below(100) < percent; }

    std::string Bytes() {
        static const std::vector<std::size_t> kSizes = {0, 1, 7, 100, 51200, 51201, 120000};
        std::size_t size = Chance(70) ? static_cast<std::size_t>(Below(200)) : kSizes[Below(7)];
        std::string out(size, '\0');
        for (char& c : out) c = static_cast<char>('a' + Below(3));
        return out;
    }
    std::string LinkText() {
        static const std::vector<std::string> kTexts = {"a", "b", "../x", "../y", "nowhere/at/all", "/etc/hostname"};
        return kTexts[Below(static_cast<int>(kTexts.size()))];
    }
    unsigned Mode() {
        static const std::vector<unsigned> kModes = {0644, 0600, 0755, 0640, 0444, 0700};
        return kModes[Below(static_cast<int>(kModes.size()))];
    }
    long long Date() { return kBase + Below(1000); }

    // A random source tree below `folder` ("" for the top).
    void Source(const std::string& folder, int depth, std::vector<Item>& out) {
        static const std::vector<std::string> kNames = {"a", "b.txt", "with blank", "new\nline", "bad\xff", "-lead",
                                                        ".hidden", "c.tmp", "D", "e"};
        std::set<std::string> used;
        int count = Below(6);
        for (int i = 0; i < count; ++i) {
            std::string name = kNames[Below(static_cast<int>(kNames.size()))];
            if (!used.insert(name).second) continue;
            int kind = Below(100);
            if (kind < 25 && depth < 3) {
                out.push_back({folder + name + "/", Item::Folder, "", 0755, kBase});
                Source(folder + name + "/", depth + 1, out);
            } else if (kind < 40) {
                out.push_back({folder + name, Item::Link, LinkText(), 0777, Date()});
            } else {
                out.push_back({folder + name, Item::File, Bytes(), Mode(), Date()});
            }
        }
    }

    // An earlier target state for the source. With `inTheWay` false, nothing stands where the
    // source has the other kind, and nothing is newer that is not a plain file over a plain
    // file (the "newer" rule is the one place where rsync's -u and Quillmar may part).
    std::vector<Item> Target(const std::vector<Item>& source, bool inTheWay) {
        std::vector<Item> out;
        std::set<std::string> skipped;  // source folders the target lacks or holds as a non-folder
        for (const Item& s : source) {
            bool below = false;
            for (const std::string& gone : skipped) below = below || s.path.starts_with(gone);
            if (below) continue;
            const int roll = Below(100);
            switch (s.kind) {
                case Item::Folder:
                    if (roll < 20) {
                        skipped.insert(s.path);
                    } else if (inTheWay && roll < 30) {
                        skipped.insert(s.path);
                        std::string place = s.path.substr(0, s.path.size() - 1);
                        if (Chance(50))
                            out.push_back({place, Item::File, Bytes(), 0644, Date()});
                        else
                            out.push_back({place, Item::Link, "../x", 0777, Date()});
                    } else {
                        out.push_back({s.path, Item::Folder, "", 0755, kBase});
                        Extras(s.path, out);
                    }
                    break;
                case Item::File:
                    if (roll < 20) break;  // missing
                    if (roll < 45) {
                        out.push_back(s);  // equal
                    } else if (roll < 55) {
                        out.push_back({s.path, Item::File, Bytes(), 0644, s.mtime - 1 - Below(50)});  // older
                    } else if (roll < 65) {
                        out.push_back({s.path, Item::File, Bytes(), 0600, s.mtime + 1 + Below(50)});  // newer
                    } else if (roll < 72) {
                        out.push_back({s.path, Item::File, s.content + "x", s.mode | 0200, s.mtime});  // other size
                    } else if (roll < 78 && !s.content.empty()) {
                        std::string other = s.content;
                        other[other.size() / 2] = 'z';
                        out.push_back({s.path, Item::File, other, s.mode | 0200, s.mtime});  // same size and date
                    } else if (roll < 88) {
                        out.push_back({s.path, Item::File, s.content, s.mode ^ 0100, s.mtime});  // other mode
                    } else if (roll < 94) {
                        out.push_back({s.path, Item::Link, "../x", 0777, s.mtime - 5});
                    } else if (inTheWay) {
                        out.push_back({s.path + "/", Item::Folder, "", 0755, kBase});
                        out.push_back({s.path + "/inside", Item::File, Bytes(), 0644, Date()});
                    }
                    break;
                case Item::Link:
                    if (roll < 20) break;
                    if (roll < 45) {
                        out.push_back(s);
                    } else if (roll < 60) {
                        // Another text of the same length, dated the same second.
                        std::string other = s.content;
                        other.back() = other.back() == 'q' ? 'r' : 'q';
                        out.push_back({s.path, Item::Link, other, 0777, s.mtime});
                    } else if (roll < 70) {
                        out.push_back({s.path, Item::Link, s.content, 0777, s.mtime - 3});  // same text, other date
                    } else if (roll < 85) {
                        out.push_back({s.path, Item::File, Bytes(), 0644, s.mtime - 7});
                    } else if (inTheWay) {
                        out.push_back({s.path + "/", Item::Folder, "", 0755, kBase});
                        out.push_back({s.path + "/inside", Item::File, "i", 0644, Date()});
                    }
                    break;
            }
        }
        Extras("", out);
        return out;
    }

private:
    // Files, folders and links only the target has.
    void Extras(const std::string& folder, std::vector<Item>& out) {
        if (!Chance(30)) return;
        std::string name = "extra" + std::to_string(Below(1000));
        int kind = Below(3);
        if (kind == 0) {
            out.push_back({folder + name, Item::File, Bytes(), 0644, Date()});
        } else if (kind == 1) {
            out.push_back({folder + name + "/", Item::Folder, "", 0755, kBase});
            out.push_back({folder + name + "/deep", Item::File, Bytes(), 0644, Date()});
        } else {
            out.push_back({folder + name, Item::Link, LinkText(), 0777, Date()});
        }
    }

    std::mt19937 m_random;
};

inline void Make(const std::string& root, const std::vector<Item>& items) {
    ASSERT_EQ(::mkdir(root.c_str(), 0755), 0) << root;
    for (const Item& item : items) {
        std::string path = root + item.path;
        switch (item.kind) {
            case Item::Folder:
                ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << path;
                break;
            case Item::File:
                test::WriteFile(path, item.content);
                ASSERT_EQ(::chmod(path.c_str(), item.mode), 0);
                test::SetMtime(path, item.mtime);
                break;
            case Item::Link:
                ASSERT_EQ(::symlink(item.content.c_str(), path.c_str()), 0) << path;
                test::SetMtime(path, item.mtime);
                break;
        }
    }
}

// Everything but folders, by relative path: kind, bytes or link text, mode, date.
struct Seen {
    std::map<std::string, std::string> items;
    std::set<std::string> folders;
};

inline void Look(const std::string& root, const std::string& relative, Seen& seen) {
    DIR* dir = ::opendir((root + relative).c_str());
    ASSERT_NE(dir, nullptr) << root + relative;
    std::vector<std::string> names;
    while (struct dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    for (const std::string& name : names) {
        const std::string path = root + relative + name;
        struct stat st;
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        if (S_ISDIR(st.st_mode)) {
            seen.folders.insert(relative + name + "/");
            Look(root, relative + name + "/", seen);
            continue;
        }
        std::string what;
        if (S_ISLNK(st.st_mode)) {
            char text[4096];
            ssize_t n = ::readlink(path.c_str(), text, sizeof text);
            what = "link " + std::string(text, n > 0 ? static_cast<std::size_t>(n) : 0);
        } else {
            what = "file " + test::ReadFile(path) + " mode " + std::to_string(st.st_mode & 07777);
            // A second name left to a copy is a fault of its own.
            if (st.st_nlink != 1) what += " names " + std::to_string(st.st_nlink);
        }
        seen.items[relative + name] = what + " date " + std::to_string(st.st_mtime);
    }
}

}  // namespace quillmar::test
