#include "RunRecord.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <thread>

#include "JournalRecords.h"
#include "LittleEndian.h"
#include "Path.h"
#include "PastLogs.h"
#include "RecordingFileSystem.h"
#include "StateFolder.h"
#include "TreeOps.h"
#include "UpdateJournal.h"

namespace quillmar {
namespace record {

constexpr char kEnd = 'E';

namespace {

constexpr std::string_view kMagic = "QMR1";
constexpr char kHeader = 'H';
constexpr char kBroken = 'B';
constexpr std::string_view kSuffix = ".record";

void Put(std::string& out, std::uint64_t value, int bytes) { PutLittle(out, value, bytes); }
void PutText(std::string& out, const std::string& text) {
    Put(out, text.size(), 4);
    out += text;
}

// A note's fields; a text is its length in four bytes, then its bytes.
class Reader : public LittleReader {
public:
    using LittleReader::LittleReader;
    std::string Text() { return GetBytes(static_cast<std::size_t>(Get(4))); }
};

void PutState(std::string& out, const ItemState& s) {
    Put(out, s.present ? 1 : 0, 1);
    Put(out, static_cast<std::uint64_t>(s.type), 1);
    Put(out, s.device, 8);
    Put(out, s.inode, 8);
    Put(out, s.size, 8);
    Put(out, static_cast<std::uint64_t>(s.mtimeNs), 8);
    Put(out, static_cast<std::uint64_t>(s.ctimeNs), 8);
    Put(out, s.mode, 4);
}

ItemState GetState(Reader& r) {
    ItemState s;
    s.present = r.Get(1) != 0;
    s.type = static_cast<FileType>(r.Get(1));
    s.device = r.Get(8);
    s.inode = r.Get(8);
    s.size = r.Get(8);
    s.mtimeNs = static_cast<std::int64_t>(r.Get(8));
    s.ctimeNs = static_cast<std::int64_t>(r.Get(8));
    s.mode = static_cast<std::uint32_t>(r.Get(4));
    return s;
}

bool EndsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

}  // namespace

ItemState StateOf(const FileInfo& info) {
    return {true, info.type, info.device, info.inode, info.size, info.mtimeNs, info.ctimeNs, info.mode};
}

bool SameItem(const ItemState& recorded, const ItemState& now) {
    if (recorded.present != now.present) return false;
    if (!recorded.present) return true;
    if (recorded.type != now.type || recorded.device != now.device || recorded.inode != now.inode) return false;
    if (recorded.type == FileType::Directory) return true;
    return recorded.size == now.size && recorded.mtimeNs == now.mtimeNs && recorded.ctimeNs == now.ctimeNs;
}

bool SameButForChangeTime(const ItemState& recorded, const ItemState& later) {
    if (recorded.present != later.present) return false;
    if (!recorded.present) return true;
    if (recorded.type != later.type || recorded.device != later.device || recorded.inode != later.inode) return false;
    if (recorded.type == FileType::Directory) return true;
    auto seconds = [](std::int64_t ns) { return ns >= 0 ? ns / 1000000000 : -((-ns + 999999999) / 1000000000); };
    return recorded.size == later.size && seconds(recorded.mtimeNs) == seconds(later.mtimeNs);
}

void PutEntry(std::string& out, const Entry& e) {
    out.push_back(static_cast<char>(e.kind));
    PutText(out, e.a);
    PutText(out, e.b);
    PutText(out, e.c);
    Put(out, static_cast<std::uint64_t>(e.type), 1);
    Put(out, e.flag ? 1 : 0, 1);
    Put(out, e.mode, 4);
    Put(out, e.uid, 4);
    Put(out, e.gid, 4);
    Put(out, static_cast<std::uint64_t>(e.mtime), 8);
    if (e.kind == Kind::Final) PutState(out, e.state);
}

std::string Framed(const std::string& payload) { return journal::FrameFor(payload) + payload; }

bool ReadRecord(FileSystem& fs, const std::string& path, Parsed& out) {
    out = Parsed{};
    std::unique_ptr<File> file;
    if (!fs.OpenRead(path, file)) return false;
    FileInfo info;
    // Only the user's own record: whoever could write one could have an undo move any file.
    if (!file->Info(info) || info.uid != fs.UserId() || (info.mode & 022) != 0 || info.links != 1) {
        (void)file->Close();
        return false;
    }
    std::string data(static_cast<std::size_t>(info.size), '\0');
    std::size_t got = 0;
    FsStatus s = file->ReadAt(0, data.data(), data.size(), got);
    (void)file->Close();
    if (!s) return false;
    data.resize(got);
    if (data.compare(0, kMagic.size(), kMagic) != 0) return false;
    std::size_t at = kMagic.size();
    bool first = true;
    while (at + journal::kFrameSize <= data.size()) {
        Reader frame(std::string_view(data).substr(at, journal::kFrameSize));
        std::uint32_t length = static_cast<std::uint32_t>(frame.Get(4));
        std::uint32_t crc = static_cast<std::uint32_t>(frame.Get(4));
        if (length == 0 || at + journal::kFrameSize + length > data.size()) break;
        std::string_view payload = std::string_view(data).substr(at + journal::kFrameSize, length);
        if (journal::Crc32(payload.data(), payload.size()) != crc) break;
        at += journal::kFrameSize + length;
        out.validEnd = at;
        Reader r(payload.substr(1));
        char kind = payload[0];
        if (first) {
            if (kind != kHeader) return false;
            out.undo = r.Get(1) != 0;
            out.startedAt = static_cast<std::int64_t>(r.Get(8));
            out.undoes = r.Text();
            if (!r.ok()) return false;
            out.valid = true;
            first = false;
            continue;
        }
        if (kind == kEnd) {
            out.complete = true;
            continue;
        }
        if (kind == kBroken) {
            out.broken = true;
            continue;
        }
        Entry e;
        e.kind = static_cast<Kind>(kind);
        e.a = r.Text();
        e.b = r.Text();
        e.c = r.Text();
        e.type = static_cast<FileType>(r.Get(1));
        e.flag = r.Get(1) != 0;
        e.mode = static_cast<std::uint32_t>(r.Get(4));
        e.uid = static_cast<std::uint32_t>(r.Get(4));
        e.gid = static_cast<std::uint32_t>(r.Get(4));
        e.mtime = static_cast<std::int64_t>(r.Get(8));
        if (e.kind == Kind::Final) e.state = GetState(r);
        if (!r.ok()) break;
        switch (e.kind) {
            case Kind::Final:
                out.finals[e.a] = e.state;
                break;
            case Kind::Kept: {
                // A journal is kept when its update has finished, and the next update of the
                // same target begins only after that: it belongs to the target's latest update.
                // A run that updated one target twice keeps both, and an undo needs each.
                out.kept.push_back(e.b);
                auto update = std::find_if(out.entries.rbegin(), out.entries.rend(),
                                           [&](const Entry& n) { return n.kind == Kind::Updated && n.a == e.a; });
                if (update != out.entries.rend()) update->c = e.b;
                break;
            }
            case Kind::Confined:
                if (std::find(out.folders.begin(), out.folders.end(), e.a) == out.folders.end())
                    out.folders.push_back(e.a);
                break;
            case Kind::Taken:
                if (e.flag)
                    out.cutOff = true;
                else
                    out.taken.insert(static_cast<std::size_t>(e.mtime));
                break;
            case Kind::Unmade: {
                // Takes back the latest note that made e.a: a New, or a rename onto it (with
                // what that rename would have overwritten).
                auto made = std::find_if(out.entries.rbegin(), out.entries.rend(), [&](const Entry& n) {
                    return (n.kind == Kind::New && n.a == e.a) || (n.kind == Kind::Renamed && n.b == e.a);
                });
                if (made == out.entries.rend()) break;
                const bool renamed = made->kind == Kind::Renamed;
                auto next = out.entries.erase(std::next(made).base());
                if (renamed && next != out.entries.begin() && std::prev(next)->kind == Kind::Overwritten &&
                    std::prev(next)->a == e.a)
                    out.entries.erase(std::prev(next));
                break;
            }
            default:
                out.entries.push_back(std::move(e));
                break;
        }
    }
    return out.valid;
}

std::string RecordsFolder(const std::string& logFile) { return PastLogsFolder(logFile); }

std::vector<std::string> RecordNames(FileSystem& fs, const std::string& folder) {
    std::vector<DirEntry> entries;
    std::vector<std::string> names;
    if (!fs.ListFolder(folder, entries)) return names;
    for (const DirEntry& e : entries) {
        if (!EndsWith(e.name, kSuffix) || e.name.size() <= kSuffix.size()) continue;
        FileInfo info;
        if (fs.Lstat(folder + e.name, info) && info.type == FileType::Regular) names.push_back(e.name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string ChunksFolder(const std::string& folder, const std::string& name) {
    std::string base = EndsWith(name, kSuffix) ? name.substr(0, name.size() - kSuffix.size()) : name;
    return folder + base + ".chunks" + kPathSeparator;
}

}  // namespace record

using record::Entry;
using record::Kind;

namespace {

// The payloads of the start and the end marks.
std::string HeaderPayload(bool undo, std::int64_t now, const std::string& undoes) {
    std::string out(1, 'H');
    out.push_back(undo ? 1 : 0);
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((static_cast<std::uint64_t>(now) >> (8 * i)) & 0xFF));
    const std::uint64_t n = undoes.size();
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
    out += undoes;
    return out;
}

bool Below(const Path& path, const Path& folder) { return !folder.empty() && path.starts_with(folder); }

// The size of every regular file in folder (not below it).
std::uint64_t FolderBytes(FileSystem& fs, const std::string& folder) {
    std::vector<DirEntry> entries;
    std::uint64_t total = 0;
    if (!fs.ListFolder(folder, entries)) return 0;
    for (const DirEntry& e : entries) {
        FileInfo info;
        if (fs.Lstat(folder + e.name, info) && info.type == FileType::Regular) total += info.size;
    }
    return total;
}

// Where the name of path starts: "/t/d/f" -> 5. Npos for a path that ends with a separator
// (its lstat follows a link at its last name) or has no folder: such a path is asked whole.
std::size_t NameAt(std::string_view path) {
    const std::size_t slash = path.rfind(kPathSeparator);
    if (slash == std::string_view::npos || slash + 1 == path.size()) return std::string_view::npos;
    return slash + 1;
}

std::string_view FolderOf(std::string_view path) {
    const std::size_t at = NameAt(path);
    return at == std::string_view::npos ? std::string_view() : path.substr(0, at);
}

// The states of paths[from, to), which are sorted, so that a folder's items mostly stand
// together: where the file system can, each run of them is asked from one handle of the
// folder, which spares a walk of the whole path for each.
void StatRange(FileSystem& fs, bool byFolder, bool afresh, const std::vector<Path>& paths,
               std::vector<record::ItemState>& states, std::size_t from, std::size_t to) {
    std::vector<std::string> names;
    std::vector<NameInfo> answers;
    FileInfo folderInfo;
    for (std::size_t i = from; i < to;) {
        const std::string_view folder = FolderOf(paths[i]);
        std::size_t end = i + 1;
        while (!folder.empty() && end < to && FolderOf(paths[end]) == folder) ++end;
        bool asked = false;
        if (byFolder && end - i > 1) {
            names.clear();
            for (std::size_t k = i; k < end; ++k) names.emplace_back(std::string_view(paths[k]).substr(folder.size()));
            asked = fs.LstatNames(std::string(folder), names, answers, folderInfo).ok();
            for (std::size_t k = i; asked && k < end; ++k)
                if (!answers[k - i].error) states[k] = record::StateOf(answers[k - i].info);
        }
        for (std::size_t k = i; !asked && k < end; ++k) {
            FileInfo info;
            if (afresh ? fs.LstatAfresh(paths[k], info) : fs.Lstat(paths[k], info)) states[k] = record::StateOf(info);
        }
        i = end;
    }
}

// The state of each path. A large run's end is mostly these stats (one for each new or
// trashed file), so where the file system serves threads they are shared among a few. afresh:
// each asked of the far side itself (LstatAfresh).
std::vector<record::ItemState> StatesOf(FileSystem& fs, const std::vector<Path>& paths, bool afresh) {
    std::vector<record::ItemState> states(paths.size());
    const bool byFolder = !afresh && fs.LstatsNamesAside();
    auto stat = [&](std::size_t from, std::size_t to) { StatRange(fs, byFolder, afresh, paths, states, from, to); };
    constexpr std::size_t kPerThread = 1024;
    const std::size_t wanted = fs.ThreadSafe() ? std::min<std::size_t>(8, paths.size() / kPerThread) : 1;
    const std::size_t threads = std::max<std::size_t>(1, wanted);
    const std::size_t per = (paths.size() + threads - 1) / threads;
    std::vector<std::thread> helpers;
    std::size_t done = per;  // the first share is this thread's
    try {
        for (; done < paths.size(); done += per) helpers.emplace_back(stat, done, std::min(paths.size(), done + per));
    } catch (const std::system_error&) {
        // No thread to be had: this one does the rest.
    }
    stat(0, std::min(paths.size(), per));
    for (std::thread& helper : helpers) helper.join();
    if (done < paths.size()) stat(done, paths.size());
    return states;
}

}  // namespace

RunRecord::~RunRecord() { Close(); }

std::string RunRecord::Open(const std::string& logFile, std::int64_t now, const std::string& undoes) {
    Close();
    if (logFile.empty()) return "there is no log file";
    const std::string stateFolder = GetPath(logFile);
    if (!OwnStateFolder(m_fs, stateFolder, m_fs.UserId())) return stateFolder + " is not this user's own folder";
    const std::string folder = record::RecordsFolder(logFile);
    FileInfo info;
    if (!m_fs.Lstat(WithoutTrailingSeparators(folder), info)) {
        if (FsStatus s = m_fs.MakeFolder(WithoutTrailingSeparators(folder)); !s && s.error != std::errc::file_exists)
            return s.Describe();
        (void)m_fs.SetMode(WithoutTrailingSeparators(folder), 0700);
    }
    if (!OwnStateFolder(m_fs, folder, m_fs.UserId())) return folder + " is not this user's own folder";

    // A name after every one there, as the past logs have, so that the order of the names is
    // the order of the runs even when the clock was set back.
    std::vector<std::string> names = record::RecordNames(m_fs, folder);
    std::string name = PastLogName(now, 1);
    name = name.substr(0, name.size() - 4);  // without ".log"
    const std::size_t stampLength = 16;
    int counter = 1;
    if (!names.empty() && names.back().compare(0, stampLength, name, 0, stampLength) >= 0) {
        counter = std::atoi(names.back().substr(stampLength + 1, 3).c_str()) + 1;
        name = names.back().substr(0, stampLength);
    } else {
        name = name.substr(0, stampLength);
    }
    if (counter > 999) return "too many runs in one second";
    char number[16];
    std::snprintf(number, sizeof number, "-%03d", counter % 1000);
    name += std::string(number) + ".record";

    std::unique_ptr<File> file;
    const std::string path = folder + name;
    if (FsStatus s = m_fs.CreateNew(path, 0600, file); !s) return s.Describe();
    std::string bytes = std::string(record::kMagic) + record::Framed(HeaderPayload(!undoes.empty(), now, undoes));
    if (FsStatus s = file->WriteAt(0, bytes.data(), bytes.size()); !s) {
        (void)file->Close();
        (void)m_fs.Unlink(path);
        return s.Describe();
    }
    std::lock_guard lock(m_mutex);
    m_folder = folder;
    m_name = name;
    m_path = path;
    m_stateFolder = stateFolder;
    Unmap();  // a window of a record left open (paused) is not this one's
    m_file = std::move(file);
    m_end = bytes.size();
    m_broken = false;
    m_writes = false;
    m_grown = false;
    m_keptCount = 0;
    m_active = true;
    return {};
}

Entry& RunRecord::Scratch(Kind kind) {
    // The same entry each time: its texts keep their room, so a note allocates nothing.
    Entry& e = m_scratch;
    e.kind = kind;
    e.a.clear();
    e.b.clear();
    e.c.clear();
    e.type = FileType::None;
    e.flag = false;
    e.mode = e.uid = e.gid = 0;
    e.mtime = 0;
    e.state = {};
    return e;
}

void RunRecord::Append(const Entry& e, bool now) {
    m_note.assign(journal::kFrameSize, '\0');
    record::PutEntry(m_note, e);
    AppendNote(now);
}

void RunRecord::AppendMark(char mark) {
    m_note.assign(journal::kFrameSize, '\0');
    m_note.push_back(mark);
    AppendNote(true);
}

void RunRecord::AppendNote(bool now) {
    if (m_broken || !m_file) return;
    // The frame as the journals have it: the payload's length and CRC-32, both little-endian.
    const std::size_t length = m_note.size() - journal::kFrameSize;
    const std::uint32_t crc = journal::Crc32(m_note.data() + journal::kFrameSize, length);
    for (int i = 0; i < 4; ++i) {
        m_note[static_cast<std::size_t>(i)] = static_cast<char>((length >> (8 * i)) & 0xFF);
        m_note[static_cast<std::size_t>(4 + i)] = static_cast<char>((crc >> (8 * i)) & 0xFF);
    }
    if (m_queued.empty() && Store(m_note)) return;
    m_queued += m_note;
    if (now || m_queued.size() >= (1u << 20)) WriteQueued();
}

bool RunRecord::Store(const std::string& framed) {
    constexpr std::uint64_t kWindow = 1u << 20;
    if (m_writes) return false;
    if (!m_mapped || m_end + framed.size() > m_mappedAt + m_mappedLength) {
        Unmap();
        const std::uint64_t at = m_end / kWindow * kWindow;
        const std::uint64_t length = (m_end + framed.size() - at + kWindow - 1) / kWindow * kWindow;
        // Allocating the window may fail on a full disk (and leave part of it allocated): the
        // notes are written from then on, and a write that fails too marks the record broken.
        m_grown = true;
        if (!m_file->MapForWriting(at, static_cast<std::size_t>(length), m_mapped)) {
            m_mapped = nullptr;
            m_writes = true;
            return false;
        }
        m_mappedAt = at;
        m_mappedLength = static_cast<std::size_t>(length);
    }
    std::memcpy(m_mapped + (m_end - m_mappedAt), framed.data(), framed.size());
    m_end += framed.size();
    return true;
}

void RunRecord::Unmap() {
    if (m_mapped && m_file) m_file->Unmap(m_mapped, m_mappedLength);
    m_mapped = nullptr;
    m_mappedLength = 0;
}

void RunRecord::WriteQueued() {
    if (m_queued.empty() || !m_file) return;
    if (FsStatus s = m_file->WriteAt(m_end, m_queued.data(), m_queued.size()); !s) {
        m_broken = true;
    } else {
        m_end += m_queued.size();
    }
    m_queued.clear();
}

void RunRecord::AddResult(const Path& path) {
    m_results.push_back(path);
    m_resultSteps.push_back(++m_step);
    const Path at = WithoutTrailingSeparators(path);
    const std::size_t cut = at.rfind(kPathSeparator);
    if (cut != Path::npos && cut > 0) AddHolder(at.substr(0, cut));
}

void RunRecord::AddHolder(Path folder) {
    // Once a folder is in, so are all that hold it.
    while (m_holders.insert(folder).second) {
        const std::size_t cut = folder.rfind(kPathSeparator);
        if (cut == Path::npos || cut == 0) break;
        folder.resize(cut);
    }
}

void RunRecord::AddMoved(const Path& from, const Path& to) {
    // Only a folder that holds results can take them along: a removed file is no such folder.
    Path key = WithoutTrailingSeparators(from);
    if (!m_holders.count(key)) return;
    Path place = WithoutTrailingSeparators(to);
    // The folders below that hold results went along: a later move of one of them from its new
    // place takes its results on once more.
    std::vector<Path> below;
    for (auto it = m_holders.lower_bound(key + kPathSeparator);
         it != m_holders.end() && it->compare(0, key.size() + 1, key + kPathSeparator) == 0; ++it)
        below.push_back(place + it->substr(key.size()));
    AddHolder(place);
    for (Path& folder : below) m_holders.insert(std::move(folder));
    m_movedTo[std::move(key)].push_back({++m_step, std::move(place)});
}

// The paths that results gone from their place went to with a folder the run moved or sent to
// the trash after it had put them there: an undo that brings the folder back finds them there.
// Only a move after a result was noted took it along; one before moved another item that stood
// at that place then (a folder made again and moved once more, say).
std::vector<std::string> RunRecord::WentAlong(const std::vector<record::ItemState>& states,
                                              const std::vector<std::uint64_t>& steps) const {
    std::vector<std::string> along;
    if (m_movedTo.empty()) return along;
    for (std::size_t i = 0; i < m_results.size(); ++i) {
        if (states[i].present) continue;
        Path at = WithoutTrailingSeparators(m_results[i]);
        std::uint64_t since = steps[i];
        // Each step goes by the first move after the last, of the folder or of one holding it.
        for (;;) {
            const Move* first = nullptr;
            std::size_t firstCut = 0;
            for (std::size_t cut = at.rfind(kPathSeparator); cut != Path::npos && cut > 0;
                 cut = at.rfind(kPathSeparator, cut - 1)) {
                auto it = m_movedTo.find(at.substr(0, cut));
                if (it == m_movedTo.end()) continue;
                for (const Move& move : it->second) {
                    if (move.step <= since) continue;
                    if (!first || move.step < first->step) {
                        first = &move;
                        firstCut = cut;
                    }
                    break;
                }
            }
            if (!first) break;
            at = first->to + at.substr(firstCut);
            since = first->step;
            along.push_back(at);
            FileInfo info;
            if (m_fs.Lstat(at, info)) break;
        }
    }
    return along;
}

void RunRecord::Created(Path path) {
    if (IsTemporaryName(path)) m_temporaryNamesCreated = true;
    m_created.insert(std::move(path));
}

bool RunRecord::CreatedLocked(const Path& path) const {
    if (m_created.empty()) return false;
    if (path.size() > 1 && EndsWithSeparator(path)) return CreatedLocked(WithoutTrailingSeparators(path));
    // The workers' temporaries are never noted, and are asked about with every rename.
    if (!m_temporaryNamesCreated && IsTemporaryName(path)) return false;
    if (m_created.count(path)) return true;
    if (m_temporaries.empty()) return false;
    Path p = path;
    while (!p.empty() && p != "/") {
        if (m_temporaries.count(p)) return true;
        std::size_t cut = p.rfind(kPathSeparator);
        if (cut == Path::npos || cut == 0) break;
        p.resize(cut);
    }
    return false;
}

bool RunRecord::Wants(const Path& path) {
    if (!active()) return false;
    std::lock_guard lock(m_mutex);
    return m_active && !Below(path, m_stateFolder) && !CreatedLocked(path);
}

void RunRecord::NoteNew(const Path& path, FileType type, bool temporary) {
    std::lock_guard lock(m_mutex);
    if (!m_active) return;
    Created(WithoutTrailingSeparators(path));
    if (temporary) {
        // The leftovers' notes cover it until it is renamed into place.
        m_temporaries.insert(WithoutTrailingSeparators(path));
        return;
    }
    Entry& e = Scratch(Kind::New);
    e.a = path;
    e.type = type;
    AddResult(path);
    Append(e, true);
}

void RunRecord::NoteUnmade(const Path& path) {
    std::lock_guard lock(m_mutex);
    const Path key = WithoutTrailingSeparators(path);
    m_created.erase(key);
    if (m_temporaries.erase(key) > 0 || !m_active) return;
    Entry& e = Scratch(Kind::Unmade);
    e.a = path;
    Append(e, true);
}

bool RunRecord::NoteRenamed(const Path& from, const Path& to, const FileInfo* overwritten,
                            const std::string& linkText) {
    std::lock_guard lock(m_mutex);
    if (!m_active) return false;
    Path trimmed;
    const Path& key = EndsWithSeparator(from) ? (trimmed = WithoutTrailingSeparators(from)) : from;
    const bool temporary = IsTemporaryName(key);
    // A temporary of the workers was never noted: there is nothing to take out for it.
    const bool noted = (!temporary || m_temporaryNamesCreated) && m_created.erase(key) > 0;
    const bool created = noted || temporary;
    if (!m_temporaries.empty()) m_temporaries.erase(key);
    if (overwritten) {
        Entry& o = Scratch(Kind::Overwritten);
        o.a = to;
        o.b = linkText;
        o.type = overwritten->type;
        o.mode = overwritten->mode;
        o.mtime = overwritten->mtime;
        o.uid = static_cast<std::uint32_t>(overwritten->links);
        Append(o, false);
    }
    Entry& e = Scratch(Kind::Renamed);
    e.a = from;
    e.b = to;
    e.flag = created;
    AddResult(to);
    if (!created) AddMoved(from, to);
    if (created) Created(WithoutTrailingSeparators(to));
    Append(e, true);
    return created;
}

void RunRecord::NoteTrashed(const Path& item, const Path& trashed, const Path& info) {
    std::lock_guard lock(m_mutex);
    if (!m_active || Below(item, m_stateFolder)) return;
    Entry& e = Scratch(Kind::Trashed);
    e.a = item;
    e.b = trashed;
    e.c = info;
    e.flag = CreatedLocked(item);
    AddResult(trashed);
    AddMoved(item, trashed);
    Append(e, true);
}

void RunRecord::NoteGone(const Path& path) {
    std::lock_guard lock(m_mutex);
    if (!m_active || Below(path, m_stateFolder) || CreatedLocked(path)) return;
    Entry& e = Scratch(Kind::Gone);
    e.a = path;
    Append(e, true);
}

void RunRecord::NoteRemoved(const Path& path, const FileInfo& info) {
    std::lock_guard lock(m_mutex);
    if (!m_active) return;
    Entry& e = Scratch(Kind::Removed);
    e.a = path;
    e.type = info.type;
    e.mode = info.mode;
    e.mtime = info.mtime;
    Append(e, true);
}

void RunRecord::NoteMode(const Path& path, std::uint32_t oldMode) {
    std::lock_guard lock(m_mutex);
    if (!m_active) return;
    Entry& e = Scratch(Kind::Mode);
    e.a = path;
    e.mode = oldMode;
    AddResult(path);
    Append(e, true);
}

void RunRecord::NoteDate(const Path& path, std::int64_t oldMtime) {
    std::lock_guard lock(m_mutex);
    if (!m_active) return;
    Entry& e = Scratch(Kind::Date);
    e.a = path;
    e.mtime = oldMtime;
    AddResult(path);
    Append(e, true);
}

void RunRecord::NoteOwner(const Path& path, std::uint32_t uid, std::uint32_t gid) {
    std::lock_guard lock(m_mutex);
    if (!m_active) return;
    Entry& e = Scratch(Kind::Owner);
    e.a = path;
    e.uid = uid;
    e.gid = gid;
    AddResult(path);
    Append(e, true);
}

void RunRecord::NoteConfined(const std::vector<Path>& folders) {
    std::lock_guard lock(m_mutex);
    if (!m_active) return;
    for (const Path& f : folders) {
        if (f.empty() || !m_confined.insert(f).second) continue;
        Entry& e = Scratch(Kind::Confined);
        e.a = f;
        Append(e, false);
    }
}

void RunRecord::NoteTaken(std::size_t index, bool cutOff) {
    std::lock_guard lock(m_mutex);
    if (!m_active) return;
    Entry& e = Scratch(Kind::Taken);
    e.mtime = static_cast<std::int64_t>(index);
    e.flag = cutOff;
    Append(e, true);
}

void RunRecord::NoteUpdate(const Path& target, const Path& journal) {
    std::lock_guard lock(m_mutex);
    if (!m_active || CreatedLocked(target)) return;
    Entry& e = Scratch(Kind::Updated);
    e.a = target;
    e.b = journal;
    AddResult(target);
    Append(e, true);
}

void RunRecord::KeepJournal(const Path& target, const Path& journal) {
    std::lock_guard lock(m_mutex);
    if (!m_active) {
        (void)m_fs.Unlink(journal);
        return;
    }
    const std::string chunks = record::ChunksFolder(m_folder, m_name);
    FileInfo info;
    if (!m_fs.Lstat(WithoutTrailingSeparators(chunks), info)) {
        (void)m_fs.MakeFolder(WithoutTrailingSeparators(chunks));
        (void)m_fs.SetMode(WithoutTrailingSeparators(chunks), 0700);
    }
    std::string kept = std::to_string(++m_keptCount) + ".journal";
    while (m_fs.Lstat(chunks + kept, info)) kept = std::to_string(++m_keptCount) + ".journal";
    // Noted before the move, so that a kill just after leaves no kept journal the record does
    // not name; the next start finishes a move the kill cut off.
    Entry& e = Scratch(Kind::Kept);
    e.a = target;
    e.b = kept;
    Append(e, true);
    if (!m_fs.Rename(journal, chunks + kept)) (void)m_fs.Unlink(journal);
}

void RunRecord::Forget(const Path& path) {
    std::lock_guard lock(m_mutex);
    m_created.erase(WithoutTrailingSeparators(path));
    m_temporaries.erase(WithoutTrailingSeparators(path));
}

void RunRecord::Close() {
    {
        std::lock_guard lock(m_mutex);
        if (!m_active) return;
        // What the run left at each item it touched: an undo takes back only what is still so.
        // Each path once, however often the run touched it.
        // Each path once, with the last time it was noted.
        std::vector<std::pair<std::string, std::uint64_t>> noted;
        noted.reserve(m_results.size());
        for (std::size_t i = 0; i < m_results.size(); ++i) noted.emplace_back(std::move(m_results[i]), m_resultSteps[i]);
        std::sort(noted.begin(), noted.end());
        m_results.clear();
        std::vector<std::uint64_t> steps;
        for (std::size_t i = 0; i < noted.size(); ++i) {
            if (i + 1 < noted.size() && noted[i + 1].first == noted[i].first) continue;
            m_results.push_back(std::move(noted[i].first));
            steps.push_back(noted[i].second);
        }
        noted.clear();
        // A killed run's copies placed as second names lost their first names to this start
        // (the leftovers, a copier the kill cut off between the removal and its look): a mount
        // may still show what it heard before.
        std::vector<record::ItemState> states = StatesOf(m_fs, m_results, m_completing);
        std::vector<std::string> along = WentAlong(states, steps);
        std::sort(along.begin(), along.end());
        along.erase(std::unique(along.begin(), along.end()), along.end());
        const std::vector<record::ItemState> alongStates = StatesOf(m_fs, along, m_completing);
        m_results.insert(m_results.end(), along.begin(), along.end());
        states.insert(states.end(), alongStates.begin(), alongStates.end());
        for (std::size_t i = 0; i < m_results.size(); ++i) {
            Entry& e = Scratch(Kind::Final);
            e.a = m_results[i];
            e.state = states[i];
            Append(e, false);
        }
        if (m_broken) {
            // Said once more, in case the disk has room again: the record misses changes.
            m_broken = false;
            AppendMark(record::kBroken);
            m_broken = true;
        } else {
            AppendMark(record::kEnd);
        }
        Unmap();
        // Without the zeros of the last window: the record ends with its end mark.
        if (m_file && m_grown) (void)m_file->Truncate(m_end);
        if (m_file) (void)m_file->Close();
        m_file.reset();
        m_writes = false;
        m_grown = false;
        m_active = false;
        m_completing = false;
        m_created.clear();
        m_temporaryNamesCreated = false;
        m_temporaries.clear();
        m_results.clear();
        m_resultSteps.clear();
        m_step = 0;
        m_movedTo.clear();
        m_holders.clear();
        m_confined.clear();
        m_queued.clear();
    }
    Prune();
}

void RunRecord::Prune() {
    if (m_folder.empty()) return;
    std::vector<std::string> names = record::RecordNames(m_fs, m_folder);
    // The newest first: each keeps its journals while they fit within the limit.
    std::uint64_t kept = 0;
    for (std::size_t i = names.size(); i-- > 0;) {
        const std::string chunks = record::ChunksFolder(m_folder, names[i]);
        const std::size_t newer = names.size() - 1 - i;
        if (newer >= m_runsKept) {
            (void)RemoveTree(m_fs, chunks);
            (void)m_fs.Unlink(m_folder + names[i]);
            continue;
        }
        const std::uint64_t bytes = FolderBytes(m_fs, chunks);
        if (bytes == 0) continue;
        if (kept + bytes > m_keptBytes) {
            // The record stays, so that an undo can say why its in-place updates stay as they are.
            (void)RemoveTree(m_fs, chunks);
            continue;
        }
        kept += bytes;
    }
}

// True when the record ends with its end mark: the run that wrote it ended (or its record was
// completed). Read from the end alone, so a large record costs the next start nothing.
bool EndsComplete(FileSystem& fs, const std::string& path) {
    std::unique_ptr<File> file;
    FileInfo info;
    if (!fs.OpenRead(path, file) || !file->Info(info) || info.size < journal::kFrameSize + 1) return false;
    unsigned char tail[journal::kFrameSize + 1];
    std::size_t got = 0;
    const bool read = file->ReadAt(info.size - sizeof tail, tail, sizeof tail, got).ok() && got == sizeof tail;
    (void)file->Close();
    const std::string end(1, record::kEnd);
    const std::string frame = journal::FrameFor(end);
    return read && std::memcmp(tail, frame.data(), frame.size()) == 0 && tail[journal::kFrameSize] == record::kEnd;
}

void RunRecord::KeepLeftBehindJournals(const std::string& logFile) {
    if (logFile.empty() || active()) return;
    const std::string folder = record::RecordsFolder(logFile);
    std::vector<std::string> names = record::RecordNames(m_fs, folder);
    if (names.empty() || EndsComplete(m_fs, folder + names.back())) return;
    record::Parsed parsed;
    if (!record::ReadRecord(m_fs, folder + names.back(), parsed) || parsed.complete) return;
    // Resumed for the moves only; the record is closed at the end of the run's start.
    if (!ResumeLeftBehind(logFile)) return;
    const std::string chunks = record::ChunksFolder(folder, names.back());
    for (const Entry& e : parsed.entries) {
        if (e.kind != Kind::Updated) continue;
        FileInfo info;
        // Kept already, or noted as kept by a run killed before its journal got there.
        if (!e.c.empty() && m_fs.Lstat(chunks + e.c, info)) continue;
        std::unique_ptr<File> file;
        if (!m_fs.Lstat(e.b, info) || info.type != FileType::Regular || !m_fs.OpenRead(e.b, file)) continue;
        journal::Parsed journal;
        FsStatus s = journal::ParseJournal(*file, info.size, journal);
        (void)file->Close();
        if (!s || !journal.headerValid || journal.header.target != e.a) continue;
        bool done = std::any_of(journal.records.begin(), journal.records.end(),
                                [](const journal::Record& r) { return r.type == journal::RecordType::Done; });
        // A journal not done is replayed: the target gets its old contents back anyway.
        if (!done) continue;
        if (e.c.empty()) {
            KeepJournal(e.a, e.b);
        } else if (!m_fs.Rename(e.b, chunks + e.c)) {
            (void)m_fs.Unlink(e.b);
        }
    }
    // A killed undo took back only some of the run's changes: the next undo of that run takes
    // back the rest.
    if (parsed.undo) NoteTaken(0, true);
    // The paths the killed run touched: their state is noted when the record is completed.
    std::lock_guard lock(m_mutex);
    for (const Entry& e : parsed.entries) {
        switch (e.kind) {
            case Kind::Renamed:
                AddResult(e.b);
                if (!e.flag) AddMoved(e.a, e.b);
                break;
            case Kind::Trashed:
                AddResult(e.b);
                AddMoved(e.a, e.b);
                break;
            case Kind::New:
            case Kind::Mode:
            case Kind::Date:
            case Kind::Owner:
            case Kind::Updated:
            case Kind::Overwritten:
                AddResult(e.a);
                break;
            default:
                break;
        }
    }
}

bool RunRecord::ResumeLeftBehind(const std::string& logFile) {
    if (active()) return true;
    const std::string folder = record::RecordsFolder(logFile);
    if (!OwnStateFolder(m_fs, GetPath(logFile), m_fs.UserId()) || !OwnStateFolder(m_fs, folder, m_fs.UserId()))
        return false;
    std::vector<std::string> names = record::RecordNames(m_fs, folder);
    if (names.empty()) return false;
    record::Parsed parsed;
    if (!record::ReadRecord(m_fs, folder + names.back(), parsed) || parsed.complete) return false;
    std::unique_ptr<File> file;
    if (!m_fs.OpenWrite(folder + names.back(), false, false, file)) return false;
    FileInfo info;
    if (!file->Info(info) || !file->Truncate(parsed.validEnd)) return false;
    std::lock_guard lock(m_mutex);
    m_folder = folder;
    m_name = names.back();
    m_path = folder + names.back();
    m_stateFolder = GetPath(logFile);
    Unmap();  // a window of a record left open (paused) is not this one's
    m_file = std::move(file);
    // A torn entry at the end was cut off.
    m_end = parsed.validEnd;
    m_broken = parsed.broken;
    m_writes = false;
    m_grown = false;
    m_keptCount = static_cast<int>(parsed.kept.size());
    m_active = true;
    m_completing = true;
    return true;
}

}  // namespace quillmar
