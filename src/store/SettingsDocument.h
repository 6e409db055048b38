// The settings file as its lines: a change replaces, adds or removes single lines, so comments,
// blank lines, unknown keys and the order of a hand-written file stay as they were, and an
// unchanged document gives back the very bytes it was read from.
//
// Kept small for long lists: the bytes as read in one buffer, each line a span of it (or of a
// buffer of changed lines), and the keys of the numbered pairs in one array per key stem.
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quillmar {

class SettingsDocument {
public:
    SettingsDocument() { Parse({}); }
    // Takes the file's bytes and indexes its keys (a later line of a key wins, its spelling is
    // the one a change keeps).
    void Parse(std::string bytes);
    // Back to the bytes last parsed, every change since dropped.
    void Revert();
    // The document's bytes: exactly those parsed when nothing changed.
    std::string Serialize() const;
    bool Changed() const { return m_changed; }
    // The bytes last parsed.
    const std::string& Original() const { return m_original; }

    // False when the key (or its section) is missing.
    bool Find(const QString& section, const QString& key, QString* value) const;
    // Replaces the value where the key stands (in whatever case), else adds the key at the end
    // of its section (a missing section is added at the end of the file).
    void Set(const QString& section, const QString& key, const QString& value);
    void Remove(const QString& section, const QString& key);
    // The highest number of a numbered pair key of "MRU" with stem (0 Select, 1 Source, ...).
    int HighestNumber(int stem) const;

    // A file that ends without a line end inside a pair's source, target, exclude or action
    // was most likely cut short ("Target1=/b/d1/" cut to "Target1=/b/" names the parent). That
    // line, and the number of its pair, while it stands unchanged; "" and 0 otherwise. Lines
    // added meanwhile go before it, so that it keeps ending the file without a line end.
    QString CutShortLine() const;
    int CutShortPairNumber() const;

private:
    static constexpr int kNoLine = -1;
    struct Line {
        std::uint32_t offset = 0;
        std::uint32_t length : 31 = 0;  // without the LF; a CR before it is part of the line
        std::uint32_t added : 1 = 0;    // in m_added rather than m_original
        std::int32_t next = kNoLine;
    };
    struct SectionInfo {
        QString name;     // as spelled by its first header
        int insertAfter;  // its last value line (or header) in its last block
    };
    // A key's place: a stem of the numbered pair keys and the number, or a plain name.
    struct KeyRef {
        int section = -1;
        int stem = -1;
        std::uint32_t number = 0;
        QString folded;  // "section/key" folded, for plain keys only
    };

    QString LineText(int line) const;
    int SectionIndex(const QString& section) const;
    KeyRef Ref(int section, const QString& key) const;
    QString FoldedName(int section, const QString& key) const;
    QString FoldedName(const KeyRef& ref) const;
    int LookUp(const KeyRef& ref) const;
    void Index(const KeyRef& ref, int line);
    void Unindex(const KeyRef& ref);
    int AddLine(const QString& text, int after);
    void RemoveShadowed(const QString& foldedKey);
    bool CutLineStands() const;
    int LineBefore(int line) const;

    std::string m_original;
    std::string m_added;
    std::vector<Line> m_lines;  // [0] is the head: no text, never written
    std::vector<bool> m_removed;
    bool m_finalNewline = true;
    bool m_crlf = false;
    bool m_changed = false;
    int m_lastLine = 0;
    int m_cutLine = kNoLine;    // the last line, cut short inside a pair's deciding key
    int m_cutHeader = kNoLine;  // the header of the block that holds it
    std::uint32_t m_cutNumber = 0;

    QList<SectionInfo> m_sections;
    QHash<QString, int> m_sectionIndex;  // folded name -> position in m_sections
    int m_pairSection = -1;              // the "MRU" section, whose numbered keys are arrays
    std::array<std::vector<std::int32_t>, 8> m_numbered;
    QHash<QString, int> m_plain;          // folded "section/key" -> line
    QMultiHash<QString, int> m_shadowed;  // earlier lines of keys that stand twice
};

}  // namespace quillmar
