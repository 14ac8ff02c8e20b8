// Size arithmetic that refuses to overflow. Every size, count and offset read from a file or a
// peer goes through these before it is used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace orv {

template <typename T>
inline bool CheckedAdd(T a, T b, T& out) {
    return !__builtin_add_overflow(a, b, &out);
}

template <typename T>
inline bool CheckedMul(T a, T b, T& out) {
    return !__builtin_mul_overflow(a, b, &out);
}

// a * b + c, or nullopt on overflow.
inline std::optional<size_t> MulAdd(size_t a, size_t b, size_t c = 0) {
    size_t m, r;
    if (!CheckedMul(a, b, m) || !CheckedAdd(m, c, r)) return std::nullopt;
    return r;
}

}  // namespace orv
