// Trees deeper than PATH_MAX: built, read back and removed one folder at a time through open
// folder handles, so no call ever sees the whole path.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace quillmar::test {

// Creates root/parts[0]/parts[1]/... (each a folder) and returns the full path of the deepest
// one, with a trailing separator. The full path may be far longer than PATH_MAX.
std::string MakeDeepFolders(const std::string& root, const std::vector<std::string>& parts);
// Writes a file below root at the relative path given as folder parts plus a name.
void WriteDeepFile(const std::string& root, const std::vector<std::string>& folders, const std::string& name,
                   const std::string& content);
// ReadTree's map (relative path -> content, folders with "/", links "-> target") for a tree
// of any depth.
std::map<std::string, std::string> ReadDeepTree(const std::string& root);
// Removes everything below root (root itself stays), at any depth.
void RemoveDeepContents(const std::string& root);

}  // namespace quillmar::test
