// Fixed-size little-endian fields, as the journals and the run records store them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillmar {

inline void PutLittle(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

/// Reads the fields of one payload in order; any read past its end fails the whole.
class LittleReader {
public:
    explicit LittleReader(std::string_view data) : m_data(data) {}
    std::uint64_t Get(int bytes) {
        if (m_at + static_cast<std::size_t>(bytes) > m_data.size()) {
            m_ok = false;
            return 0;
        }
        std::uint64_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= static_cast<std::uint64_t>(static_cast<unsigned char>(m_data[m_at + i])) << (8 * i);
        m_at += static_cast<std::size_t>(bytes);
        return value;
    }
    std::string GetBytes(std::size_t n) {
        if (!m_ok || m_at + n > m_data.size()) {
            m_ok = false;
            return {};
        }
        std::string s(m_data.substr(m_at, n));
        m_at += n;
        return s;
    }
    bool ok() const { return m_ok; }
    bool AtEnd() const { return m_at == m_data.size(); }

private:
    std::string_view m_data;
    std::size_t m_at = 0;
    bool m_ok = true;
};

}  // namespace quillmar
