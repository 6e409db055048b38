#include "Fakes.h"

namespace quillmar::test {

namespace {

class CountedPreparation final : public TrashPreparation {
public:
    CountedPreparation(Path path, std::atomic<int>& dropped) : path(std::move(path)), m_dropped(dropped) {}
    ~CountedPreparation() override {
        if (!used) ++m_dropped;
    }
    Path path;
    bool used = false;

private:
    std::atomic<int>& m_dropped;
};

}  // namespace

std::unique_ptr<TrashPreparation> FolderTrash::Prepare(const Path& path, const FileInfo&) {
    ++prepared;
    return std::make_unique<CountedPreparation>(path, dropped);
}

FsStatus FolderTrash::MovePrepared(const Path& path, const FileInfo&,
                                   std::unique_ptr<TrashPreparation> preparation, TrashOutcome& outcome) {
    auto* counted = dynamic_cast<CountedPreparation*>(preparation.get());
    if (counted && counted->path == path) {
        counted->used = true;
        ++used;
    }
    preparation.reset();
    return MoveToTrash(path, {}, outcome);
}

FsStatus FolderTrash::MoveToTrash(const Path& path, const Path& originalPath, TrashOutcome& result) {
    FileInfo info;
    (void)m_fs.Stat(m_folder, info);
    if (info.type != FileType::Directory) (void)m_fs.MakeFolder(m_folder);
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    std::string name = originalPath.empty() ? p.substr(p.rfind('/') + 1)
                                            : originalPath.substr(originalPath.rfind('/') + 1);
    if (name.size() > 200) name.resize(200);  // the number in front must still fit in 255 bytes
    std::string dest = m_folder + "/" + std::to_string(trashed.size() + 1) + "-" + name;
    FsStatus s = m_fs.Rename(p, dest);
    if (s) trashed.push_back(p);
    result = outcome;
    return s;
}

}  // namespace quillmar::test
