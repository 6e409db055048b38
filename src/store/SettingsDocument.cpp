#include "SettingsDocument.h"

#include <algorithm>

#include "IniFile.h"

namespace quillmar {

namespace {

// The stems of the keys every stored pair has; their numbered keys are indexed by number.
constexpr std::array<const char16_t*, 8> kStems = {u"select",      u"source", u"target",   u"exclude",
                                                   u"description", u"action", u"readonly", u"updatenewer"};
// Numbers above this are indexed as plain names (an array that long would only waste memory).
constexpr std::uint32_t kLargestIndexedNumber = 1'000'000;
constexpr char kBom[] = "\xEF\xBB\xBF";
// The stems whose values decide where and how a pair runs: source, target, exclude, action.
bool IsDecidingStem(int stem) { return stem == 1 || stem == 2 || stem == 3 || stem == 5; }
// An action is one digit: one that is there lost nothing (a "0" could only be left of a "03",
// which no one writes, and Publish removes nothing); an empty one, read as Publish, may be left
// of any action.
bool IsWholeAction(int stem, const QString& value) {
    const QString trimmed = value.trimmed();
    return stem == 5 && trimmed.size() == 1 && trimmed[0] >= u'0' && trimmed[0] <= u'9';
}

bool StartsWithBom(const char* data, std::size_t size) {
    return size >= 3 && data[0] == kBom[0] && data[1] == kBom[1] && data[2] == kBom[2];
}

}  // namespace

void SettingsDocument::Parse(std::string bytes) {
    m_original = std::move(bytes);
    m_added.clear();
    m_lines.assign(1, Line{});
    m_removed.assign(1, false);
    m_changed = false;
    m_sections.clear();
    m_sectionIndex.clear();
    m_sections.append(SectionInfo{QString(), 0});  // the keys before the first header
    m_pairSection = -1;
    for (auto& numbers : m_numbered) numbers.clear();
    m_plain.clear();
    m_shadowed.clear();

    const std::size_t size = m_original.size();
    m_finalNewline = size == 0 || m_original.back() == '\n';
    // One allocation of the right size: a long list has a line table of several megabytes.
    const std::size_t lineCount = static_cast<std::size_t>(std::count(m_original.begin(), m_original.end(), '\n')) + 2;
    m_lines.reserve(lineCount);
    m_removed.reserve(lineCount);
    std::size_t start = 0;
    while (start < size) {
        std::size_t end = m_original.find('\n', start);
        if (end == std::string::npos) end = size;
        Line line;
        line.offset = static_cast<std::uint32_t>(start);
        line.length = static_cast<std::uint32_t>(end - start);
        m_lines.back().next = static_cast<std::int32_t>(m_lines.size());
        m_lines.push_back(line);
        m_removed.push_back(false);
        start = end + 1;
    }
    m_lastLine = static_cast<int>(m_lines.size()) - 1;
    m_crlf = m_lines.size() > 1 && m_lines[1].length > 0 && m_original[m_lines[1].length - 1] == '\r';

    m_cutLine = kNoLine;
    m_cutHeader = kNoLine;
    m_cutNumber = 0;
    int section = 0;
    int blockHeader = kNoLine;
    for (int i = 1; i < static_cast<int>(m_lines.size()); ++i) {
        const IniLine parsed = ParseIniLine(LineText(i));
        if (parsed.kind == IniLine::Section) {
            blockHeader = i;
            if (parsed.name.isEmpty()) {
                section = 0;  // "[]" goes back to the keys without a section
                continue;
            }
            section = SectionIndex(parsed.name);
            if (section < 0) {
                section = static_cast<int>(m_sections.size());
                m_sections.append(SectionInfo{parsed.name, i});
                const QString folded = parsed.name.toCaseFolded();
                m_sectionIndex.insert(folded, section);
                if (folded == u"mru") m_pairSection = section;
            }
            m_sections[section].insertAfter = i;
        } else if (parsed.kind == IniLine::Value) {
            const KeyRef ref = Ref(section, parsed.name);
            const int earlier = LookUp(ref);
            if (earlier >= 0) m_shadowed.insert(FoldedName(ref), earlier);
            Index(ref, i);
            m_sections[section].insertAfter = i;
            if (i == m_lastLine && !m_finalNewline && ref.stem >= 0 && IsDecidingStem(ref.stem) &&
                !IsWholeAction(ref.stem, parsed.value)) {
                m_cutLine = i;
                m_cutHeader = blockHeader;
                m_cutNumber = ref.number;
            }
        }
    }
}

void SettingsDocument::Revert() {
    std::string original = std::move(m_original);
    Parse(std::move(original));
}

QString SettingsDocument::LineText(int line) const {
    const Line& l = m_lines[static_cast<std::size_t>(line)];
    const char* data = (l.added ? m_added.data() : m_original.data()) + l.offset;
    std::size_t size = l.length;
    if (line == 1 && StartsWithBom(data, size)) data += 3, size -= 3;
    return DecodeSettingsBytes(QByteArrayView(data, static_cast<qsizetype>(size)));
}

std::string SettingsDocument::Serialize() const {
    if (!m_changed) return m_original;
    std::string out;
    out.reserve(m_original.size() + m_added.size());
    int lastWritten = kNoLine;
    for (int i = m_lines[0].next; i != kNoLine; i = m_lines[static_cast<std::size_t>(i)].next) {
        if (m_removed[static_cast<std::size_t>(i)]) continue;
        const Line& l = m_lines[static_cast<std::size_t>(i)];
        out.append((l.added ? m_added.data() : m_original.data()) + l.offset, l.length);
        out += '\n';
        lastWritten = i;
    }
    // A file that ended without a line feed keeps ending so while its last line stays last.
    if (!m_finalNewline && lastWritten != kNoLine && !m_lines[static_cast<std::size_t>(lastWritten)].added &&
        m_lines[static_cast<std::size_t>(lastWritten)].offset +
                m_lines[static_cast<std::size_t>(lastWritten)].length ==
            m_original.size())
        out.pop_back();
    return out;
}

int SettingsDocument::SectionIndex(const QString& section) const {
    if (section.isEmpty()) return 0;
    return m_sectionIndex.value(section.toCaseFolded(), -1);
}

SettingsDocument::KeyRef SettingsDocument::Ref(int section, const QString& key) const {
    KeyRef ref;
    ref.section = section;
    if (section == m_pairSection && section > 0) {
        for (int stem = 0; stem < static_cast<int>(kStems.size()); ++stem) {
            const QStringView stemText(kStems[static_cast<std::size_t>(stem)]);
            if (!key.startsWith(stemText, Qt::CaseInsensitive)) continue;
            const QStringView digits = QStringView(key).sliced(stemText.size());
            if (digits.isEmpty() || digits.front() == u'0' || digits.size() > 7) continue;
            std::uint32_t number = 0;
            bool allDigits = true;
            for (QChar c : digits) {
                if (c < u'0' || c > u'9') {
                    allDigits = false;
                    break;
                }
                number = number * 10 + static_cast<std::uint32_t>(c.unicode() - u'0');
            }
            if (allDigits && number <= kLargestIndexedNumber) {
                ref.stem = stem;
                ref.number = number;
                // Numbered keys need their folded name only where a key stands twice.
                return ref;
            }
        }
    }
    ref.folded = FoldedName(section, key);
    return ref;
}

QString SettingsDocument::FoldedName(int section, const QString& key) const {
    return m_sections[section].name.toCaseFolded() + u'/' + key.toCaseFolded();
}

QString SettingsDocument::FoldedName(const KeyRef& ref) const {
    if (!ref.folded.isEmpty()) return ref.folded;
    return m_sections[ref.section].name.toCaseFolded() + u'/' +
           QStringView(kStems[static_cast<std::size_t>(ref.stem)]).toString() + QString::number(ref.number);
}

int SettingsDocument::LookUp(const KeyRef& ref) const {
    if (ref.stem >= 0) {
        const auto& numbers = m_numbered[static_cast<std::size_t>(ref.stem)];
        return ref.number < numbers.size() ? numbers[ref.number] : kNoLine;
    }
    return m_plain.value(ref.folded, kNoLine);
}

void SettingsDocument::Index(const KeyRef& ref, int line) {
    if (ref.stem >= 0) {
        auto& numbers = m_numbered[static_cast<std::size_t>(ref.stem)];
        if (ref.number >= numbers.size()) numbers.resize(ref.number + 1, kNoLine);
        numbers[ref.number] = line;
        return;
    }
    m_plain.insert(ref.folded, line);
}

void SettingsDocument::Unindex(const KeyRef& ref) {
    if (ref.stem >= 0) {
        auto& numbers = m_numbered[static_cast<std::size_t>(ref.stem)];
        if (ref.number < numbers.size()) numbers[ref.number] = kNoLine;
        return;
    }
    m_plain.remove(ref.folded);
}

bool SettingsDocument::CutLineStands() const {
    return m_cutLine != kNoLine && !m_removed[static_cast<std::size_t>(m_cutLine)] &&
           !m_lines[static_cast<std::size_t>(m_cutLine)].added;
}

int SettingsDocument::LineBefore(int line) const {
    int before = 0;
    while (m_lines[static_cast<std::size_t>(before)].next != line)
        before = m_lines[static_cast<std::size_t>(before)].next;
    return before;
}

QString SettingsDocument::CutShortLine() const { return CutLineStands() ? LineText(m_cutLine) : QString(); }

int SettingsDocument::CutShortPairNumber() const {
    return CutLineStands() ? static_cast<int>(m_cutNumber) : 0;
}

int SettingsDocument::AddLine(const QString& text, int after) {
    // A line after a last line cut short would end it, and its cut value would pass for whole.
    if (after == m_cutLine && CutLineStands()) after = LineBefore(m_cutLine);
    Line line;
    line.added = true;
    line.offset = static_cast<std::uint32_t>(m_added.size());
    const QByteArray bytes = EncodeSettingsText(text);
    m_added.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    if (m_crlf) m_added += '\r';
    line.length = static_cast<std::uint32_t>(m_added.size() - line.offset);
    line.next = m_lines[static_cast<std::size_t>(after)].next;
    const int index = static_cast<int>(m_lines.size());
    m_lines.push_back(line);
    m_removed.push_back(false);
    m_lines[static_cast<std::size_t>(after)].next = index;
    if (after == m_lastLine) m_lastLine = index;
    m_changed = true;
    return index;
}

void SettingsDocument::RemoveShadowed(const QString& foldedKey) {
    if (m_shadowed.isEmpty()) return;
    for (int line : m_shadowed.values(foldedKey)) {
        m_removed[static_cast<std::size_t>(line)] = true;
        m_changed = true;
    }
    m_shadowed.remove(foldedKey);
}

bool SettingsDocument::Find(const QString& section, const QString& key, QString* value) const {
    const int sectionIndex = SectionIndex(section);
    if (sectionIndex < 0) return false;
    const int line = LookUp(Ref(sectionIndex, key));
    if (line == kNoLine) return false;
    if (value) *value = ParseIniLine(LineText(line)).value;
    return true;
}

void SettingsDocument::Set(const QString& section, const QString& key, const QString& value) {
    int sectionIndex = SectionIndex(section);
    if (sectionIndex < 0) {
        // A new section at the end, set apart by a blank line as the writer always did; before
        // the block of a last line cut short, unless that block opens the file.
        int after = m_lastLine;
        if (after == m_cutLine && CutLineStands() && m_cutHeader != kNoLine && LineBefore(m_cutHeader) > 0)
            after = LineBefore(m_cutHeader);
        if (after > 0 && (m_removed[static_cast<std::size_t>(after)] || !LineText(after).trimmed().isEmpty()))
            after = AddLine(QString(), after);
        const int header = AddLine(u'[' + section + u']', after);
        sectionIndex = static_cast<int>(m_sections.size());
        m_sections.append(SectionInfo{section, header});
        const QString folded = section.toCaseFolded();
        m_sectionIndex.insert(folded, sectionIndex);
        if (folded == u"mru") m_pairSection = sectionIndex;
    }
    const KeyRef ref = Ref(sectionIndex, key);
    const int line = LookUp(ref);
    if (line == kNoLine) {
        const int added = AddLine(key + u'=' + FormatIniValue(value), m_sections[sectionIndex].insertAfter);
        m_sections[sectionIndex].insertAfter = added;
        Index(ref, added);
        return;
    }
    const IniLine current = ParseIniLine(LineText(line));
    if (!m_shadowed.isEmpty()) RemoveShadowed(FoldedName(ref));
    if (current.value == value) return;
    Line& l = m_lines[static_cast<std::size_t>(line)];
    const char* oldData = (l.added ? m_added.data() : m_original.data()) + l.offset;
    const bool bom = line == 1 && StartsWithBom(oldData, l.length);
    const std::uint32_t offset = static_cast<std::uint32_t>(m_added.size());
    if (bom) m_added += kBom;
    const QByteArray bytes = EncodeSettingsText(current.name + u'=' + FormatIniValue(value));
    m_added.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    if (m_crlf) m_added += '\r';
    Line& replaced = m_lines[static_cast<std::size_t>(line)];
    replaced.added = true;
    replaced.offset = offset;
    replaced.length = static_cast<std::uint32_t>(m_added.size() - offset);
    m_changed = true;
}

int SettingsDocument::HighestNumber(int stem) const {
    const auto& numbers = m_numbered[static_cast<std::size_t>(stem)];
    for (std::size_t n = numbers.size(); n-- > 1;)
        if (numbers[n] != kNoLine) return static_cast<int>(n);
    return 0;
}

void SettingsDocument::Remove(const QString& section, const QString& key) {
    const int sectionIndex = SectionIndex(section);
    if (sectionIndex < 0) return;
    const KeyRef ref = Ref(sectionIndex, key);
    const int line = LookUp(ref);
    if (!m_shadowed.isEmpty()) RemoveShadowed(FoldedName(ref));
    if (line == kNoLine) return;
    m_removed[static_cast<std::size_t>(line)] = true;
    Unindex(ref);
    m_changed = true;
}

}  // namespace quillmar
