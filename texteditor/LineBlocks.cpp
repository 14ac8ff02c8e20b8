#include "texteditor/LineBlocks.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace orv {

namespace {

constexpr size_t kPage = 4096;
constexpr size_t kDefaultBlock = size_t(8) << 20;

}  // namespace

char* LineBlocks::Take(size_t size) {
    if (size > m_left) {
        size_t block = std::max(m_expect ? m_expect : kDefaultBlock, size);
        block = (block + kPage - 1) / kPage * kPage;
        // A block of the expected size is about to be filled: its pages are made in one call.
        const int populate = m_expect ? MAP_POPULATE : 0;
        m_expect = 0;
        m_blocks.reserve(m_blocks.size() + 1);  // no throw between the mapping and its entry
        void* p = ::mmap(nullptr, block, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | populate, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        m_blocks.emplace_back(static_cast<char*>(p), block);
        m_next = static_cast<char*>(p);
        m_left = block;
    }
    char* at = m_next;
    m_next += size;
    m_left -= size;
    return at;
}

char* LineBlocks::Grow(char* piece, size_t have, size_t more) {
    if (more <= m_left) {
        m_next += more;
        m_left -= more;
        return piece;
    }
    char* moved = Take(have + more);
    if (have > 0) std::memcpy(moved, piece, have);
    return moved;
}

char* LineBlocks::TakeOwnBlock(size_t size) {
    const size_t block = (std::max<size_t>(size, 1) + kPage - 1) / kPage * kPage;
    m_blocks.reserve(m_blocks.size() + 1);
    // The whole block is about to be filled (a file read into it): its pages are made in one call
    // rather than one fault each, which more than doubled a large load's time on a virtual machine.
    void* p = ::mmap(nullptr, block, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    m_blocks.emplace_back(static_cast<char*>(p), block);
    return static_cast<char*>(p);
}

char* LineBlocks::GrowOwnBlock(size_t size) {
    auto& [p, old] = m_blocks.back();
    const size_t block = (size + kPage - 1) / kPage * kPage;
    if (block <= old) return p;
    void* q = ::mremap(p, old, block, MREMAP_MAYMOVE);
    if (q == MAP_FAILED) throw std::bad_alloc();
    p = static_cast<char*>(q);
    old = block;
    return p;
}

char* LineBlocks::Keep(std::string&& text) {
    m_kept.reserve(m_kept.size() + 1);
    m_kept.push_back(std::make_unique<std::string>(std::move(text)));
    return m_kept.back()->data();
}

void LineBlocks::Adopt(LineBlocks&& other) {
    m_blocks.reserve(m_blocks.size() + other.m_blocks.size());
    m_blocks.insert(m_blocks.end(), other.m_blocks.begin(), other.m_blocks.end());
    other.m_blocks.clear();
    m_kept.reserve(m_kept.size() + other.m_kept.size());
    for (auto& text : other.m_kept) m_kept.push_back(std::move(text));
    other.m_kept.clear();
    other.m_next = nullptr;
    other.m_left = 0;
}

void LineBlocks::Clear() {
    for (auto& [p, size] : m_blocks) ::munmap(p, size);
    m_blocks.clear();
    m_kept.clear();
    m_next = nullptr;
    m_left = 0;
}

}  // namespace orv
