#pragma once

#include <cstddef>
#include <cstdint>

// N-byte vectors of 64-bit lanes (GCC's vector extension), stored
// unaligned, for the line writer and a benchmark of the same stores. One
// specialization per size: GCC 12 drops a vector_size that depends on N.
// The store goes through a type that may alias anything: one move, where
// GCC splits a memcpy into lanes. A typedef, as Clang drops the alignment
// of a vector type declared by `using`.
namespace superb {

template <std::size_t N>
struct Vectors;
template <>
struct Vectors<16> {
    using V = std::uint64_t __attribute__((vector_size(16)));
    typedef std::uint64_t Unaligned __attribute__((vector_size(16), aligned(1), may_alias));
};
template <>
struct Vectors<32> {
    using V = std::uint64_t __attribute__((vector_size(32)));
    typedef std::uint64_t Unaligned __attribute__((vector_size(32), aligned(1), may_alias));
};
template <>
struct Vectors<64> {
    using V = std::uint64_t __attribute__((vector_size(64)));
    typedef std::uint64_t Unaligned __attribute__((vector_size(64), aligned(1), may_alias));
};

// Forced inline into each path's entry point: a called function would be
// compiled for the baseline alone, and the loop lose its registers.
#define SUPERB_INLINE inline __attribute__((always_inline))

template <std::size_t N>
SUPERB_INLINE void put_vector(char* out, const typename Vectors<N>::V& v) {
    static_assert(alignof(typename Vectors<N>::Unaligned) == 1);
    *reinterpret_cast<typename Vectors<N>::Unaligned*>(out) = v;
}

}  // namespace superb
