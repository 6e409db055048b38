// A byte buffer that starts on a page boundary. Reads from the page cache into a buffer whose
// start is not page-aligned copy several times slower on some processors, so the block
// buffers of the copy loops use this one.
#pragma once

#include <cstddef>
#include <new>

namespace quillmar {

class AlignedBuffer {
public:
    static constexpr std::size_t kAlignment = 4096;

    AlignedBuffer() = default;
    explicit AlignedBuffer(std::size_t size) { Reserve(size); }
    ~AlignedBuffer() { Release(); }
    AlignedBuffer(const AlignedBuffer&) = delete;
    AlignedBuffer& operator=(const AlignedBuffer&) = delete;

    /// Makes room for at least size bytes; the contents are not kept when it grows.
    void Reserve(std::size_t size) {
        if (size <= m_size) return;
        Release();
        m_data = static_cast<unsigned char*>(::operator new(size, std::align_val_t(kAlignment)));
        m_size = size;
    }
    unsigned char* data() { return m_data; }
    std::size_t size() const { return m_size; }

private:
    void Release() {
        if (m_data) ::operator delete(m_data, std::align_val_t(kAlignment));
        m_data = nullptr;
        m_size = 0;
    }

    unsigned char* m_data = nullptr;
    std::size_t m_size = 0;
};

}  // namespace quillmar
