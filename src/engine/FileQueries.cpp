#include "FileQueries.h"

#include <clocale>
#include <cmath>
#include <cstdio>

#include "Path.h"

namespace quillmar {

bool FileExists(FileSystem& fs, const Path& path) {
    FileInfo info;
    if (path.empty() || !fs.Lstat(path, info)) return false;
    return info.type == FileType::Regular || info.type == FileType::Symlink;
}

std::uint64_t GetFileSize(FileSystem& fs, const Path& path) {
    FileInfo info;
    if (path.empty() || !fs.Lstat(path, info)) return 0;
    if (info.type != FileType::Regular && info.type != FileType::Symlink) return 0;
    return info.size;
}

bool FolderExists(FileSystem& fs, const Path& path) {
    FileType type = FileType::None;
    return !path.empty() && fs.TypeOf(path, true, type) && type == FileType::Directory;
}

std::int64_t GetFileDate(FileSystem& fs, const Path& path) {
    FileInfo info;
    if (path.empty() || !fs.Lstat(path, info)) return 0;
    return info.mtime;
}

FsStatus SetFileDate(FileSystem& fs, const Path& path, std::int64_t when) { return fs.SetTimes(path, when, when); }

bool IsReadOnly(FileSystem& fs, const Path& path) {
    FileInfo info;
    std::string p = path;
    if (p.size() > 1 && EndsWithSeparator(p)) p.pop_back();
    if (p.empty() || !fs.Lstat(p, info) || info.type == FileType::Symlink) return false;
    return (info.mode & 0200) == 0;
}

void ClearReadOnly(FileSystem& fs, const Path& path) {
    FileInfo info;
    if (path.empty() || !fs.Lstat(path, info) || info.type == FileType::Symlink) return;
    if ((info.mode & 0200) == 0) (void)fs.SetMode(path, info.mode | 0200);
}

std::string FormatNumber(double value, int decimals) {
    std::string thousands = ",";
    std::string point = ".";
    if (const std::lconv* lc = std::localeconv(); lc && lc->thousands_sep && *lc->thousands_sep) {
        thousands = lc->thousands_sep;
        if (lc->decimal_point && *lc->decimal_point) point = lc->decimal_point;
    }
    bool negative = value < 0;
    // "%.*f" rounds; it uses the C locale's point only when LC_NUMERIC is "C", so build the
    // digits from an integer instead.
    double scale = std::pow(10.0, decimals);
    double scaled = std::round(std::fabs(value) * scale);
    char digits[64];
    std::snprintf(digits, sizeof digits, "%.0f", scaled);
    std::string all = digits;
    while (static_cast<int>(all.size()) <= decimals) all.insert(all.begin(), '0');
    std::string whole = all.substr(0, all.size() - decimals);
    std::string fraction = all.substr(all.size() - decimals);
    std::string grouped;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0) grouped += thousands;
        grouped += whole[i];
    }
    std::string out = negative && scaled != 0 ? "-" : "";
    out += grouped;
    if (decimals > 0) out += point + fraction;
    return out;
}

namespace {

struct SizeUnit {
    double divisor;
    int decimals;
    double scale;  // 10 to the power of decimals, as FormatNumber computes it
    const char* suffix;
};

constexpr SizeUnit kSizeUnits[] = {{1.0, 0, 1.0, " bytes"},
                                   {1024.0, 1, 10.0, "KB"},
                                   {1048576.0, 1, 10.0, "MB"},
                                   {1073741824.0, 2, 100.0, "GB"}};

int SizeUnitOf(double bytes) {
    for (int unit = 3; unit > 0; --unit) {
        if (bytes > kSizeUnits[unit].divisor) return unit;
    }
    return 0;
}

}  // namespace

std::string FormatSize(double bytes) {
    const SizeUnit& u = kSizeUnits[SizeUnitOf(bytes)];
    return FormatNumber(bytes / u.divisor, u.decimals) + u.suffix;
}

SizeTextKey FormatSizeKey(double bytes) {
    int unit = SizeUnitOf(bytes);
    const SizeUnit& u = kSizeUnits[unit];
    // The same rounding as FormatNumber's; the sign is kept, as "-" is shown for it.
    return {unit, std::round(bytes / u.divisor * u.scale)};
}

}  // namespace quillmar
