// The floor under the program's speed: LINES fixed lines of LENGTH bytes
// (the program's average), each put with the widest vector stores this CPU
// has (the program's chosen path), gathered in blocks of the program's
// output buffer and written to standard output. No sieve, no verdicts, no
// digits stepped: only the cost of storing the bytes and writing them.
//
//   floor LINES LENGTH
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "cpu_dispatch.hpp"
#include "line_writer.hpp"
#include "platform.hpp"
#include "tunables.hpp"

namespace {

#pragma GCC diagnostic ignored "-Wpsabi"

// N-byte vectors, and the same stored unaligned. (An alias template would
// drop an attribute that depends on N.)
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

// Fills block with as many whole lines as fit, each stored as one line's
// room of N-byte vectors from a register; returns the bytes filled.
template <std::size_t N>
inline __attribute__((always_inline)) std::size_t fill(char* block, std::size_t size, const char* line,
                                                       std::size_t length, std::size_t lines) {
    constexpr std::size_t kVectors = superb::kLineRoom / N;
    typename Vectors<N>::V v[kVectors];
    std::memcpy(&v, line, sizeof v);
    char* out = block;
    for (std::size_t k = 0; k < lines && block + size - out >= std::ptrdiff_t{superb::kLineRoom};
         ++k, out += length)
        for (std::size_t j = 0; j < kVectors; ++j)
            if (j * N < length) *reinterpret_cast<typename Vectors<N>::Unaligned*>(out + j * N) = v[j];
    return static_cast<std::size_t>(out - block);
}

std::size_t fill_baseline(char* block, std::size_t size, const char* line, std::size_t length,
                          std::size_t lines) {
    return fill<16>(block, size, line, length, lines);
}
#if SUPERB_X86_PATHS
__attribute__((target("avx2"))) std::size_t fill_avx2(char* block, std::size_t size, const char* line,
                                                      std::size_t length, std::size_t lines) {
    return fill<32>(block, size, line, length, lines);
}
__attribute__((target("avx512f,avx512bw,avx512vl"))) std::size_t fill_avx512(char* block, std::size_t size,
                                                                             const char* line,
                                                                             std::size_t length,
                                                                             std::size_t lines) {
    return fill<64>(block, size, line, length, lines);
}
#endif

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    std::size_t left = std::strtoull(argv[1], nullptr, 10);
    const std::size_t length = std::strtoull(argv[2], nullptr, 10);
    if (length == 0 || length > superb::kLineRoom) return 2;
    char line[superb::kLineRoom];
    std::memset(line, 'x', sizeof line);
    line[length - 1] = '\n';
    auto fill_path = fill_baseline;
#if SUPERB_X86_PATHS
    if (superb::chosen_path() == superb::CpuPath::avx2) fill_path = fill_avx2;
    if (superb::chosen_path() == superb::CpuPath::avx512) fill_path = fill_avx512;
#endif
    superb::prepare_output(1);
    auto block = std::make_unique<char[]>(superb::kOutputBufferBytes);
    while (left > 0) {
        std::size_t size = fill_path(block.get(), superb::kOutputBufferBytes, line, length, left);
        left -= size / length;
        for (std::size_t done = 0; done < size;) {
            long n = superb::write_some(1, block.get() + done, size - done);
            if (n <= 0) return 1;
            done += static_cast<std::size_t>(n);
        }
    }
    return 0;
}
