// An array with a gap at the place of the last insertion or deletion: lines inserted and removed
// again and again at one place of a long text cost the same as in a short one, since only the
// items between the old and the new place move (a vector moves every item after the place).
#pragma once

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <new>
#include <utility>
#include <vector>

namespace orv {

// Large arrays (the lines of a big file) are mapped on their own, so that their memory goes back
// to the system as soon as they are freed; small ones come from the heap. They are not asked for
// in huge pages: where the system has none at hand it compacts memory on the first touch, and a
// large file then loaded several times slower per MB than a small one (in small pages the cost
// per MB is the same at 10 MB and at 1,000 MB).
template <class T>
struct LargeArrayAllocator {
    using value_type = T;
    static constexpr size_t kMapped = size_t(4) << 20;

    LargeArrayAllocator() = default;
    template <class U>
    LargeArrayAllocator(const LargeArrayAllocator<U>&) {}

    static size_t MappedBytes(size_t n) { return (n * sizeof(T) + 4095) / 4096 * 4096; }
    T* allocate(size_t n) {
        if (n > size_t(-1) / 2 / sizeof(T)) throw std::bad_alloc();
        if (n * sizeof(T) < kMapped) return static_cast<T*>(::operator new(n * sizeof(T)));
        // Every item is written at once (the vector makes them all), so the pages are made in
        // one call instead of one fault each: faults are dear on virtual machines.
        void* p =
            ::mmap(nullptr, MappedBytes(n), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t n) {
        if (n * sizeof(T) < kMapped)
            ::operator delete(p);
        else
            ::munmap(p, MappedBytes(n));
    }
    friend bool operator==(const LargeArrayAllocator&, const LargeArrayAllocator&) { return true; }
};

template <class T>
class GapArray {
public:
    size_t size() const { return m_items.size() - (m_gapEnd - m_gapStart); }
    size_t capacity() const { return m_items.size(); }

    T& operator[](size_t i) { return m_items[i < m_gapStart ? i : i + (m_gapEnd - m_gapStart)]; }
    const T& operator[](size_t i) const { return m_items[i < m_gapStart ? i : i + (m_gapEnd - m_gapStart)]; }

    void clear() {
        m_items.clear();
        m_gapStart = m_gapEnd = 0;
    }
    void shrink_to_fit() {
        MoveGapTo(size());
        m_items.resize(m_gapStart);
        m_gapEnd = m_gapStart;
        m_items.shrink_to_fit();
    }
    void reserve(size_t count) {
        if (count > m_items.size()) Grow(count);
    }
    void swap(GapArray& other) noexcept {
        m_items.swap(other.m_items);
        std::swap(m_gapStart, other.m_gapStart);
        std::swap(m_gapEnd, other.m_gapEnd);
    }

    void push_back(T&& item) { insert(size(), std::move(item)); }
    void insert(size_t at, T&& item) {
        OpenGap(at, 1);
        m_items[m_gapStart++] = std::move(item);
    }
    // Inserts [first, last) before item `at`, moving the items out.
    template <class Iterator>
    void insert(size_t at, Iterator first, Iterator last) {
        OpenGap(at, size_t(std::distance(first, last)));
        for (; first != last; ++first) m_items[m_gapStart++] = std::move(*first);
    }
    // Removes the items [from, to).
    void erase(size_t from, size_t to) {
        if (from >= to) return;
        MoveGapTo(to);
        for (size_t i = from; i < to; ++i) m_items[i] = T();
        m_gapStart = from;
    }

    using Storage = std::vector<T, LargeArrayAllocator<T>>;
    // Puts the items of `run` in place of the items [at, at + removed) and leaves `run` holding the
    // removed ones. The run's array becomes this one, the other items moved into its room: a run of
    // a million lines into a short text is neither moved nor held twice. False, with nothing
    // changed, when the run's room cannot hold the other items.
    bool ReplaceWithStorage(size_t at, size_t removed, Storage& run) {
        const size_t n = size(), r = run.size(), cap = run.capacity();
        if (at + removed > n || cap - r < n - removed) return false;
        const size_t after = n - at - removed;
        Storage out;
        out.reserve(removed);
        for (size_t i = at; i < at + removed; ++i) out.push_back(std::move((*this)[i]));
        run.resize(cap);  // within its room: no new array
        if (at > 0) std::move_backward(run.begin(), run.begin() + ptrdiff_t(r), run.begin() + ptrdiff_t(at + r));
        for (size_t i = 0; i < at; ++i) run[i] = std::move((*this)[i]);
        for (size_t i = 0; i < after; ++i) run[cap - after + i] = std::move((*this)[at + removed + i]);
        m_items.swap(run);
        m_gapStart = at + r;
        m_gapEnd = cap - after;
        run.swap(out);
        return true;
    }

private:
    void MoveGapTo(size_t at) {
        if (at < m_gapStart) {
            std::move_backward(m_items.begin() + ptrdiff_t(at), m_items.begin() + ptrdiff_t(m_gapStart),
                               m_items.begin() + ptrdiff_t(m_gapEnd));
        } else if (at > m_gapStart) {
            std::move(m_items.begin() + ptrdiff_t(m_gapEnd), m_items.begin() + ptrdiff_t(m_gapEnd + (at - m_gapStart)),
                      m_items.begin() + ptrdiff_t(m_gapStart));
        }
        m_gapEnd = at + (m_gapEnd - m_gapStart);
        m_gapStart = at;
    }
    // A gap of at least `count` items before item `at`.
    void OpenGap(size_t at, size_t count) {
        if (m_gapEnd - m_gapStart < count) {
            // Geometric growth keeps appending linear.
            MoveGapTo(at);
            Grow(std::max(size() + count, size() + std::max<size_t>(4096, size() / 2)));
        } else {
            MoveGapTo(at);
        }
    }
    // Room for `total` items in all; the gap stays where it is.
    void Grow(size_t total) {
        std::vector<T, LargeArrayAllocator<T>> fresh(total);
        const size_t after = m_items.size() - m_gapEnd;
        std::move(m_items.begin(), m_items.begin() + ptrdiff_t(m_gapStart), fresh.begin());
        std::move(m_items.begin() + ptrdiff_t(m_gapEnd), m_items.end(), fresh.end() - ptrdiff_t(after));
        m_gapEnd = total - after;
        m_items.swap(fresh);
    }

    std::vector<T, LargeArrayAllocator<T>>
        m_items;  // the items before the gap, the gap (empty items), the items after it
    size_t m_gapStart = 0;
    size_t m_gapEnd = 0;
};

}  // namespace orv
