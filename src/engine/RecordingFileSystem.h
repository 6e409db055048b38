// The file system a run works with while its record is open: each call that changes an item
// in the trees notes the change in the run's record first (what it made, renamed, removed, or
// the permission bits, date or owner it had), then passes the call on. Calls on the state
// folder, and on items the run itself made (a temporary and whatever is inside it), note nothing.
#pragma once

#include "ForwardingFileSystem.h"
#include "RunRecord.h"

namespace quillmar {

class RecordingFileSystem final : public ForwardingFileSystem {
public:
    RecordingFileSystem(FileSystem& real, RunRecord& record) : ForwardingFileSystem(real), m_record(record) {}

    FsStatus TypeOf(const Path& path, bool followLink, FileType& out) override {
        return real().TypeOf(path, followLink, out);
    }
    FsStatus OpenWrite(const Path& path, bool create, bool exclusive, std::unique_ptr<File>& out) override;
    FsStatus CreateNew(const Path& path, std::uint32_t mode, std::unique_ptr<File>& out) override;
    FsStatus Rename(const Path& from, const Path& to) override;
    FsStatus RenameNoReplace(const Path& from, const Path& to) override;
    FsStatus PlaceNoReplace(const Path& from, const Path& to, bool& fromKept) override;
    FsStatus Unlink(const Path& path) override;
    FsStatus RemoveFolder(const Path& path) override;
    FsStatus MakeFolder(const Path& path) override;
    FsStatus SetTimes(const Path& path, std::int64_t atime, std::int64_t mtime) override;
    FsStatus SetMode(const Path& path, std::uint32_t mode) override;
    FsStatus MakeLink(const std::string& target, const Path& link) override;
    FsStatus SetOwner(const Path& path, std::uint32_t uid, std::uint32_t gid) override;
    void ConfineBelow(const std::vector<Path>& folders, const std::vector<Path>& except) override;
    // The record takes each note under its own lock, so workers may make their temporaries
    // through here wherever the file system below serves threads.
    bool ThreadSafe() const override { return real().ThreadSafe(); }

private:
    // act makes the change below: a rename, or a placing under a second name.
    template <class Act>
    FsStatus Renaming(const Path& from, const Path& to, bool replace, Act act);
    template <class Make>
    FsStatus Making(const Path& path, FileType type, bool noted, Make make);
    // A folder stands against a file: no copy of one can take the other's place.
    bool FolderAgainstFile(const Path& from, const Path& to);
    RunRecord& m_record;
};

/// True for a name of the form NewFileWriter gives its temporaries (".name.quillmar-tmp-N"):
/// noted in the leftovers before it is made, and removed by them when a kill leaves it.
bool IsTemporaryName(const Path& path);
/// True when path is a temporary or lies inside one: "/t/.a.quillmar-tmp-1/b" is.
bool InTemporary(const Path& path);

}  // namespace quillmar
