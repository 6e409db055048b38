// The layout of an update journal, shared by its writer and its replay. Engine-internal.
//
// A journal is "QMJ1" followed by records. Each record is framed as
//   u32 payload length, u32 CRC-32 of the payload, payload
// (little-endian), and its payload begins with one type byte. A record whose frame runs past
// the end of the file, or whose checksum does not match, was being written when the program
// died: it and everything after it are ignored.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FileSystem.h"

namespace quillmar::journal {

inline constexpr std::string_view kMagic = "QMJ1";
inline constexpr std::size_t kFrameSize = 8;
// No record is larger; a frame that claims more is damage, not data.
inline constexpr std::uint32_t kMaxPayload = 16u << 20;

enum class RecordType : unsigned char {
    Header = 'H',   // the target and its state before the update
    Before = 'B',   // bytes of the target that the next change overwrites or cuts off
    Writing = 'W',  // a change of the target begins now (also moves the journal's own date)
    State = 'S',    // the target's size and times right after a change
    Done = 'D',     // the target's contents are whole (all new, or all old again)
};

// What the file system shows of the target; any change to the file moves the change time.
struct TargetState {
    std::uint64_t size = 0;
    std::int64_t mtimeNs = 0;
    std::int64_t ctimeNs = 0;
    bool operator==(const TargetState&) const = default;
};
TargetState StateOf(const FileInfo& info);

struct Header {
    std::string target;  // the target's full path, as bytes
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t oldSize = 0;
    std::uint32_t oldMode = 0;
    std::int64_t oldMtime = 0;  // whole seconds
    TargetState initial;        // the target when the journal began
};

// One record as found in a journal file; the bytes of a Before record stay on disk.
struct Record {
    RecordType type = RecordType::Done;
    std::uint64_t payloadAt = 0;  // where the payload starts in the journal
    std::uint32_t payloadLength = 0;
    std::uint64_t offset = 0;        // Before: where in the target
    std::uint64_t changeLength = 0;  // Before: how many bytes the change touches
    TargetState state;               // State
};

struct Parsed {
    bool headerComplete = false;  // false: the journal was cut short while it began
    bool headerValid = false;     // complete and its checksum matches
    Header header;
    std::vector<Record> records;  // the valid records after the header, in order
    std::uint64_t validEnd = 0;   // where they end; anything after is a torn record
};

std::uint32_t Crc32(const void* data, std::size_t length, std::uint32_t crc = 0);
/// FNV-1a (64-bit) of the bytes, as 16 lower-case hex digits.
std::string Fnv1aHex(std::string_view bytes);

// Payload builders: the type byte and the fields.
std::string HeaderPayload(const Header& header);
std::string StatePayload(const TargetState& state);
// The fixed part of a Before payload; the old bytes follow it.
std::string BeforePayloadStart(std::uint64_t offset, std::uint64_t changeLength);
// The frame (length and checksum) of a payload made of the given pieces.
std::string FrameFor(std::string_view start, const void* rest = nullptr, std::size_t restLength = 0);

/// Reads the journal's records; only a failing read is an error (a torn tail is not).
FsStatus ParseJournal(File& file, std::uint64_t fileSize, Parsed& out);

}  // namespace quillmar::journal
