// Times UpdateFile on one large file beside cmp and cp, all on a warm cache.
//
//   update_file [--dir DIR] [--size-mib N] [--runs N]
//
// (a) An update of a file whose only difference is one 51,200-byte chunk (the last full one,
//     so that cmp too reads both files to the end), same size, another date: the bytes written
//     to the target must be exactly 51,200; compared with `cmp SOURCE TARGET`.
// (b) The copy of the same file to a new target; compared with `cp SOURCE NEW`.
// The data lives in a scratch folder below DIR (default $TMPDIR or /tmp) and is removed at
// the end. Each figure is the median of N runs (default 3); the peers run alternately.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ActionLog.h"
#include "FileActions.h"
#include "ForwardingFileSystem.h"
#include "PosixFileSystem.h"
#include "ShellOps.h"
#include "SystemClock.h"

namespace {

using namespace quillmar;
using Steady = std::chrono::steady_clock;

double Seconds(Steady::duration d) { return std::chrono::duration<double>(d).count(); }

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

[[noreturn]] void Die(const std::string& what) {
    std::perror(what.c_str());
    std::exit(1);
}

// Passes everything to the real file system and counts the bytes written to files whose path
// begins with a given prefix (the target folder; the log is kept elsewhere).
class CountingFileSystem final : public ForwardingFileSystem {
public:
    CountingFileSystem(FileSystem& real, std::string prefix) : ForwardingFileSystem(real), m_prefix(std::move(prefix)) {}
    std::uint64_t bytesWritten = 0;

    class CountingFile final : public ForwardingFile {
    public:
        CountingFile(CountingFileSystem& owner, std::unique_ptr<File> real, bool counted)
            : ForwardingFile(std::move(real)), m_owner(owner), m_counted(counted) {}
        FsStatus WriteAt(std::uint64_t offset, const void* buffer, std::size_t n) override {
            FsStatus s = ForwardingFile::WriteAt(offset, buffer, n);
            if (s && m_counted) m_owner.bytesWritten += n;
            return s;
        }
        FsStatus CopyFrom(File& source, std::uint64_t offset, std::uint64_t length,
                          std::uint64_t& copied) override {
            FsStatus s = ForwardingFile::CopyFrom(source, offset, length, copied);
            if (m_counted) m_owner.bytesWritten += copied;
            return s;
        }

    private:
        CountingFileSystem& m_owner;
        bool m_counted;
    };

    FsStatus OpenRead(const Path& p, std::unique_ptr<File>& out) override {
        return Wrap(ForwardingFileSystem::OpenRead(p, out), p, out);
    }
    FsStatus OpenWrite(const Path& p, bool create, bool exclusive, std::unique_ptr<File>& out) override {
        return Wrap(ForwardingFileSystem::OpenWrite(p, create, exclusive, out), p, out);
    }
    FsStatus CreateNew(const Path& p, std::uint32_t mode, std::unique_ptr<File>& out) override {
        return Wrap(ForwardingFileSystem::CreateNew(p, mode, out), p, out);
    }

private:
    FsStatus Wrap(FsStatus s, const Path& p, std::unique_ptr<File>& out) {
        if (s) out = std::make_unique<CountingFile>(*this, std::move(out), p.rfind(m_prefix, 0) == 0);
        return s;
    }
    std::string m_prefix;
};

class UnlinkTrash final : public Trash {
public:
    explicit UnlinkTrash(FileSystem& fs) : m_fs(fs) {}
    using Trash::MoveToTrash;
    FsStatus MoveToTrash(const Path& path, const Path&, TrashOutcome& outcome) override {
        outcome = TrashOutcome::Trashed;
        return m_fs.Unlink(path);
    }

private:
    FileSystem& m_fs;
};

class QuietView final : public RunView {
public:
    void SetText(Label, const std::string&) override {}
    std::string Text(Label) override { return {}; }
    void SetVisible(Label, bool) override {}
    void Repaint(Label) override {}
    int BarWidth(Bar) override { return m_width; }
    int BarBoxWidth(Bar) override { return 475; }
    void SetBarWidth(Bar, int width) override { m_width = width; }
    void SetRunCaption(const std::string&) override {}
    void EnableControls(bool) override {}
    void SetCopyingLink(bool) override {}
    void SetElapsedTimer(bool) override {}
    void ClearLabels() override {}
    void FocusSource() override {}

private:
    int m_width = 0;
};

class PrintingDialogs final : public Dialogs {
public:
    int messages = 0;
    void Message(MessageIcon, const std::string& title, const std::string& text) override {
        ++messages;
        std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    }
    bool Ask(const std::string&, const std::string&) override { return false; }
    std::string BrowseForFolder(const std::string&, const std::string&) override { return {}; }
    std::string BrowseForFile(const std::string&, const std::string&, const std::string&) override {
        return {};
    }
};

class FixedInputs final : public PairInputs {
public:
    std::string SourceText() override { return {}; }
    std::string TargetText() override { return {}; }
    std::string ExcludeText() override { return {}; }
    std::string DescriptionText() override { return {}; }
    std::optional<SyncAction> SelectedSyncAction() override { return SyncAction::Publish; }
    int UpdateByDate() override { return 0; }
    int ReadOnlyAllowed() override { return 0; }
    void StorePair(const std::string&, const std::string&, const std::string&, const std::string&) override {}
};

class NoPreview final : public PreviewHost {
public:
    void CreatePreviewList() override {}
    PreviewList* CurrentPreviewList() override { return nullptr; }
    void ShowPreviewListModal() override {}
    void ClosePreviewList() override {}
};

// Pseudo-random bytes, fast enough to write a GiB in a second or two.
void WriteData(const std::string& path, std::uint64_t size) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) Die(path);
    std::vector<std::uint64_t> block((1 << 20) / 8);
    std::uint64_t x = 0x9E3779B97F4A7C15ull;
    for (std::uint64_t done = 0; done < size;) {
        for (std::uint64_t& w : block) {
            x ^= x << 13, x ^= x >> 7, x ^= x << 17;
            w = x;
        }
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size - done, block.size() * 8));
        if (::write(fd, block.data(), n) != static_cast<ssize_t>(n)) Die(path);
        done += n;
    }
    ::close(fd);
}

void CopyBytes(const std::string& from, const std::string& to) {
    std::string command = "cp '" + from + "' '" + to + "'";
    if (std::system(command.c_str()) != 0) Die(command);
}

void PatchChunk(const std::string& path, std::uint64_t offset, unsigned char xorWith) {
    int fd = ::open(path.c_str(), O_RDWR);
    if (fd < 0) Die(path);
    std::vector<unsigned char> chunk(kChunkSize);
    if (::pread(fd, chunk.data(), chunk.size(), static_cast<off_t>(offset)) !=
        static_cast<ssize_t>(chunk.size()))
        Die(path);
    for (unsigned char& c : chunk) c ^= xorWith;
    if (::pwrite(fd, chunk.data(), chunk.size(), static_cast<off_t>(offset)) !=
        static_cast<ssize_t>(chunk.size()))
        Die(path);
    ::close(fd);
}

void SetMtime(const std::string& path, std::int64_t when) {
    struct timespec times[2] = {{static_cast<time_t>(when), 0}, {static_cast<time_t>(when), 0}};
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) Die(path);
}

double TimeCommand(const std::string& command, int expectStatus) {
    Steady::time_point start = Steady::now();
    int status = std::system(command.c_str());
    double seconds = Seconds(Steady::now() - start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != expectStatus) {
        std::fprintf(stderr, "unexpected status of: %s\n", command.c_str());
        std::exit(1);
    }
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    const char* base = std::getenv("TMPDIR");
    std::string dir = base && *base ? base : "/tmp";
    std::uint64_t sizeMiB = 1024;
    int runs = 3;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--dir" && i + 1 < argc)
            dir = argv[++i];
        else if (a == "--size-mib" && i + 1 < argc)
            sizeMiB = std::strtoull(argv[++i], nullptr, 10);
        else if (a == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else {
            std::fprintf(stderr, "usage: update_file [--dir DIR] [--size-mib N] [--runs N]\n");
            return 2;
        }
    }
    std::string scratch = dir + "/quillmar-bench-XXXXXX";
    if (!::mkdtemp(scratch.data())) Die("mkdtemp");
    const std::string src = scratch + "/src/", dst = scratch + "/dst/";
    std::filesystem::create_directory(src);
    std::filesystem::create_directory(dst);
    const std::string source = src + "big", target = dst + "big", fresh = dst + "new", peer = dst + "peer";
    const std::uint64_t size = sizeMiB << 20;
    const std::uint64_t changedAt = (size / kChunkSize - 1) * kChunkSize;  // the last full chunk

    std::printf("generating %llu MiB under %s ...\n", static_cast<unsigned long long>(sizeMiB),
                scratch.c_str());
    WriteData(source, size);
    SetMtime(source, 1600000000);
    CopyBytes(source, target);
    ::sync();

    PosixFileSystem realFs;
    CountingFileSystem fs(realFs, dst);
    UnlinkTrash trash(realFs);
    SystemClock clock;
    QuietView view;
    PrintingDialogs dialogs;
    NoEventPump pump;
    FixedInputs inputs;
    NoPreview preview;
    SyncContext context{fs, trash, clock, view, dialogs, pump, inputs, preview};
    context.state.logFile = scratch + "/Quillmar.log";
    context.state.sourceFolder = src;
    context.state.targetFolder = dst;
    ActionLog log(context);
    ShellOps shell(fs, trash);
    FileActions actions(context, log, shell);

    // Warm the cache for both files.
    TimeCommand("cat '" + source + "' '" + target + "' > /dev/null", 0);

    std::vector<double> ours, cmps;
    bool exact = true;
    for (int r = 0; r < runs; ++r) {
        PatchChunk(target, changedAt, 0x5A);
        SetMtime(target, 1600000100);
        cmps.push_back(TimeCommand("cmp -s '" + source + "' '" + target + "'", 1));
        fs.bytesWritten = 0;
        Steady::time_point start = Steady::now();
        actions.UpdateFile(source, target, false);
        ours.push_back(Seconds(Steady::now() - start));
        if (fs.bytesWritten != kChunkSize) exact = false;
        std::printf("  update run %d: %.3f s, %llu bytes written; cmp %.3f s\n", r + 1, ours.back(),
                    static_cast<unsigned long long>(fs.bytesWritten), cmps.back());
    }
    if (TimeCommand("cmp -s '" + source + "' '" + target + "'", 0) < 0) return 1;  // the update is complete
    double a = Median(ours), aPeer = Median(cmps);
    std::printf(
        "(a) one changed chunk in %llu MiB: UpdateFile %.3f s, cmp %.3f s, ratio %.2f (goal <= 1.30); "
        "bytes written %s\n",
        static_cast<unsigned long long>(sizeMiB), a, aPeer, a / aPeer,
        exact ? "51,200 every run" : "NOT 51,200");

    std::vector<double> copies, cps;
    for (int r = 0; r < runs; ++r) {
        ::unlink(fresh.c_str());
        ::unlink(peer.c_str());
        ::sync();
        cps.push_back(TimeCommand("cp '" + source + "' '" + peer + "'", 0));
        ::unlink(peer.c_str());
        ::sync();
        Steady::time_point start = Steady::now();
        actions.UpdateFile(source, fresh, false);
        copies.push_back(Seconds(Steady::now() - start));
        std::printf("  copy run %d: %.3f s; cp %.3f s\n", r + 1, copies.back(), cps.back());
    }
    TimeCommand("cmp -s '" + source + "' '" + fresh + "'", 0);
    double b = Median(copies), bPeer = Median(cps);
    std::printf("(b) new %llu MiB file: UpdateFile %.3f s, cp %.3f s, ratio %.2f (goal <= 1.20)\n",
                static_cast<unsigned long long>(sizeMiB), b, bPeer, b / bPeer);

    std::filesystem::remove_all(scratch);
    return dialogs.messages == 0 && exact ? 0 : 1;
}
