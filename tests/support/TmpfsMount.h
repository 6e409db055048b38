// A tmpfs mounted over a folder for one test (a small disk that fills, a second file system
// below a pair's folder), unmounted again at the end. Mounting needs root: where it fails,
// ok() is false and why() says what the system answered, for the test's skip.
#pragma once

#include <string>

namespace quillmar::test {

class TmpfsMount {
public:
    // folder is made first where it is missing; options as mount(8) takes them: "size=256k",
    // "size=1m,mode=0700".
    TmpfsMount(std::string folder, const std::string& options);
    ~TmpfsMount();
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    bool ok() const { return m_mounted; }
    const std::string& why() const { return m_why; }

private:
    std::string m_folder;
    bool m_mounted = false;
    std::string m_why;
};

}  // namespace quillmar::test
