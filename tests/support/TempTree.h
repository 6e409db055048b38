// Real temporary trees for tests: build one from a short declaration, read one back.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace quillmar::test {

// A fresh folder below the system's temporary folder, removed (with its contents) at the end.
class TempDir {
public:
    TempDir();
    // A fresh folder below parent instead (e.g. "/dev/shm" for a second file system).
    explicit TempDir(const std::string& parent);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder with a trailing separator.
    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& relative) const { return m_path + relative; }

private:
    std::string m_path;
};

// "dir/" makes a folder; "file" makes a file holding the content; "link@" makes a symbolic
// link whose target text is the content.
struct TreeItem {
    std::string path;
    std::string content;
};
void MakeTree(const std::string& root, const std::vector<TreeItem>& items);

// The tree below root as relative path -> content ("" for folders, which end with "/";
// "-> target" for links). Root itself is not listed.
std::map<std::string, std::string> ReadTree(const std::string& root);

void WriteFile(const std::string& path, const std::string& content);
// Bytes that differ from chunk to chunk and from seed to seed.
std::string Pattern(std::size_t size, unsigned seed);
// Whether anything (a file, a folder, a link) stands at path.
bool Exists(const std::string& path);
std::string ReadFile(const std::string& path);
void SetMtime(const std::string& path, long long seconds);
// The permission bits of whatever stands at path (a link's own); 0 when nothing does.
unsigned ModeOf(const std::string& path);
long long GetMtime(const std::string& path);

}  // namespace quillmar::test
