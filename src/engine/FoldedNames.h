// Names that a target which ignores letter case takes for one: within one pair's run, a
// target file is never written from a second source file whose name it folds into the first's.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "FileSystem.h"

namespace quillmar {

class FoldedNames {
public:
    struct Claim {
        std::string source;
        std::string target;
    };

    /// Forgets every claim; Take claims names only while watching.
    void Watch(bool on) {
        m_claims.clear();
        m_folders.clear();
        m_watching = on;
    }
    bool watching() const { return m_watching; }
    /// Claims the folded form of target for source. Returns the claim of an earlier, other
    /// spelling of the same name ("/t/A.h" before "/t/a.h"), which stays; else nullptr.
    const Claim* Take(const std::string& source, const std::string& target);
    /// The spelling under which a claimed target is path, in any spelling the folding takes for
    /// it, or lies below it (a folder path ends with the separator); else nullptr.
    const std::string* Reached(const std::string& path) const;

private:
    std::unordered_map<std::string, Claim> m_claims;         // by the folded target path
    std::unordered_map<std::string, std::string> m_folders;  // the claimed targets' folders, folded
    bool m_watching = false;
};

/// The text with letter case folded, as case-insensitive file systems compare names: ASCII,
/// Latin-1, Latin Extended-A, Greek and Cyrillic capitals become small letters; every other
/// byte, and bytes that are no UTF-8, stay as they are. "ÄB.Txt" -> "äb.txt".
std::string FoldCase(std::string_view text);

/// True when the file system takes the two existing paths, which fold alike, for one entry:
/// the folder where their spellings part does not list both names. False when either is
/// missing, or the folder holds both (the file system keeps them apart).
bool TakenAsOne(FileSystem& fs, const std::string& first, const std::string& second);

}  // namespace quillmar
