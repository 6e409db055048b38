#include "JournalRecords.h"

#include <array>
#include <cstring>

#include "LittleEndian.h"

namespace quillmar::journal {
namespace {

// Slicing by eight: table k gives the CRC of a byte followed by k zero bytes, so eight bytes are
// folded in per step. The journal checksums every old byte it keeps; byte by byte that took
// longer than writing them.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;
constexpr CrcTables MakeCrcTables() {
    CrcTables t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[0][i] = c;
    }
    for (std::size_t k = 1; k < 8; ++k)
        for (std::size_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    return t;
}
constexpr CrcTables kCrc = MakeCrcTables();

std::uint32_t Load32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void Put(std::string& out, std::uint64_t value, int bytes) { PutLittle(out, value, bytes); }

// A payload's fields, with the journal's own kinds of value.
class Fields : public LittleReader {
public:
    using LittleReader::LittleReader;
    std::int64_t GetSigned() { return static_cast<std::int64_t>(Get(8)); }
    TargetState GetState() {
        TargetState s;
        s.size = Get(8);
        s.mtimeNs = GetSigned();
        s.ctimeNs = GetSigned();
        return s;
    }
};

void PutState(std::string& out, const TargetState& state) {
    Put(out, state.size, 8);
    Put(out, static_cast<std::uint64_t>(state.mtimeNs), 8);
    Put(out, static_cast<std::uint64_t>(state.ctimeNs), 8);
}

constexpr std::size_t kStatePayloadSize = 1 + 24;
constexpr std::size_t kBeforeStartSize = 1 + 16;

FsStatus ReadExactly(File& file, std::uint64_t at, void* buffer, std::size_t n, bool& complete) {
    std::size_t got = 0;
    FsStatus s = file.ReadAt(at, buffer, n, got);
    complete = s.ok() && got == n;
    return s;
}

}  // namespace

TargetState StateOf(const FileInfo& info) { return {info.size, info.mtimeNs, info.ctimeNs}; }

std::uint32_t Crc32(const void* data, std::size_t length, std::uint32_t crc) {
    const auto* p = static_cast<const unsigned char*>(data);
    crc = ~crc;
    for (; length >= 8; p += 8, length -= 8) {
        std::uint32_t one = Load32(p) ^ crc;
        std::uint32_t two = Load32(p + 4);
        crc = kCrc[7][one & 0xFF] ^ kCrc[6][(one >> 8) & 0xFF] ^ kCrc[5][(one >> 16) & 0xFF] ^ kCrc[4][one >> 24] ^
              kCrc[3][two & 0xFF] ^ kCrc[2][(two >> 8) & 0xFF] ^ kCrc[1][(two >> 16) & 0xFF] ^ kCrc[0][two >> 24];
    }
    for (; length > 0; ++p, --length) crc = kCrc[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

std::string Fnv1aHex(std::string_view bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text(16, '0');
    for (int i = 15; i >= 0; --i, hash >>= 4) text[static_cast<std::size_t>(i)] = kHex[hash & 0xF];
    return text;
}

std::string HeaderPayload(const Header& header) {
    std::string out(1, static_cast<char>(RecordType::Header));
    Put(out, header.device, 8);
    Put(out, header.inode, 8);
    Put(out, header.oldSize, 8);
    Put(out, header.oldMode, 4);
    Put(out, static_cast<std::uint64_t>(header.oldMtime), 8);
    PutState(out, header.initial);
    Put(out, header.target.size(), 4);
    out += header.target;
    return out;
}

std::string StatePayload(const TargetState& state) {
    std::string out(1, static_cast<char>(RecordType::State));
    PutState(out, state);
    return out;
}

std::string BeforePayloadStart(std::uint64_t offset, std::uint64_t changeLength) {
    std::string out(1, static_cast<char>(RecordType::Before));
    Put(out, offset, 8);
    Put(out, changeLength, 8);
    return out;
}

std::string FrameFor(std::string_view start, const void* rest, std::size_t restLength) {
    std::uint32_t crc = Crc32(start.data(), start.size());
    if (restLength > 0) crc = Crc32(rest, restLength, crc);
    std::string frame;
    Put(frame, start.size() + restLength, 4);
    Put(frame, crc, 4);
    return frame;
}

FsStatus ParseJournal(File& file, std::uint64_t fileSize, Parsed& out) {
    out = Parsed{};
    char magic[4];
    bool complete = false;
    if (FsStatus s = ReadExactly(file, 0, magic, sizeof magic, complete); !s) return s;
    if (!complete) return FsStatus::Ok();
    std::uint64_t at = sizeof magic;
    bool magicOk = std::memcmp(magic, kMagic.data(), kMagic.size()) == 0;

    std::string payload;
    bool first = true;
    while (at + kFrameSize <= fileSize) {
        unsigned char frame[kFrameSize];
        if (FsStatus s = ReadExactly(file, at, frame, kFrameSize, complete); !s) return s;
        if (!complete) break;
        std::uint32_t length = 0, crc = 0;
        for (int i = 0; i < 4; ++i) {
            length |= static_cast<std::uint32_t>(frame[i]) << (8 * i);
            crc |= static_cast<std::uint32_t>(frame[4 + i]) << (8 * i);
        }
        if (length == 0 || length > kMaxPayload || at + kFrameSize + length > fileSize) break;
        if (first) out.headerComplete = true;
        payload.resize(length);
        if (FsStatus s = ReadExactly(file, at + kFrameSize, payload.data(), length, complete); !s) return s;
        if (!complete || Crc32(payload.data(), length) != crc) break;

        Fields fields(std::string_view(payload).substr(1));
        auto type = static_cast<RecordType>(payload[0]);
        if (first) {
            first = false;
            if (!magicOk || type != RecordType::Header) return FsStatus::Ok();
            Header& h = out.header;
            h.device = fields.Get(8);
            h.inode = fields.Get(8);
            h.oldSize = fields.Get(8);
            h.oldMode = static_cast<std::uint32_t>(fields.Get(4));
            h.oldMtime = fields.GetSigned();
            h.initial = fields.GetState();
            h.target = fields.GetBytes(static_cast<std::size_t>(fields.Get(4)));
            if (!fields.ok() || !fields.AtEnd() || h.target.empty()) return FsStatus::Ok();
            out.headerValid = true;
        } else {
            Record r;
            r.type = type;
            r.payloadAt = at + kFrameSize;
            r.payloadLength = length;
            switch (type) {
                case RecordType::Before:
                    if (length < kBeforeStartSize) return FsStatus::Ok();
                    r.offset = fields.Get(8);
                    r.changeLength = fields.Get(8);
                    break;
                case RecordType::State:
                    if (length != kStatePayloadSize) return FsStatus::Ok();
                    r.state = fields.GetState();
                    break;
                case RecordType::Writing:
                case RecordType::Done:
                    break;
                case RecordType::Header:
                default:
                    return FsStatus::Ok();  // a record of no known kind: read no further
            }
            out.records.push_back(r);
        }
        at += kFrameSize + length;
        out.validEnd = at;
    }
    return FsStatus::Ok();
}

}  // namespace quillmar::journal
