// The floor under the program's speed: LINES fixed lines of LENGTH bytes
// (the program's average), each stored as the program stores a line (its
// 16-byte vectors, those that reach into the line), gathered in blocks of
// the program's output buffer and written to standard output. No sieve, no
// verdicts, no digits stepped: only the cost of storing the bytes and
// writing them.
//
//   floor LINES LENGTH
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "line_writer.hpp"
#include "platform.hpp"
#include "tunables.hpp"

namespace {

using Vector = std::uint64_t __attribute__((vector_size(superb::kVectorBytes)));
typedef std::uint64_t UnalignedVector
    __attribute__((vector_size(superb::kVectorBytes), aligned(1), may_alias));

// Fills block with as many whole lines as fit, each stored as vectors from
// registers; returns the bytes filled.
std::size_t fill(char* block, std::size_t size, const char* line, std::size_t length, std::size_t lines) {
    Vector v[superb::kLineVectors];
    std::memcpy(&v, line, sizeof v);
    char* out = block;
    for (std::size_t k = 0; k < lines && block + size - out >= std::ptrdiff_t{superb::kLineRoom};
         ++k, out += length)
        for (std::size_t j = 0; j < superb::kLineVectors; ++j)
            if (j * superb::kVectorBytes < length)
                *reinterpret_cast<UnalignedVector*>(out + j * superb::kVectorBytes) = v[j];
    return static_cast<std::size_t>(out - block);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    std::size_t left = std::strtoull(argv[1], nullptr, 10);
    const std::size_t length = std::strtoull(argv[2], nullptr, 10);
    if (length == 0 || length > superb::kLineVectors * superb::kVectorBytes) return 2;
    char line[superb::kLineVectors * superb::kVectorBytes];
    std::memset(line, 'x', sizeof line);
    line[length - 1] = '\n';
    superb::prepare_output(1);
    auto block = std::make_unique<char[]>(superb::kOutputBufferBytes);
    while (left > 0) {
        std::size_t size = fill(block.get(), superb::kOutputBufferBytes, line, length, left);
        left -= size / length;
        for (std::size_t done = 0; done < size;) {
            long n = superb::write_some(1, block.get() + done, size - done);
            if (n <= 0) return 1;
            done += static_cast<std::size_t>(n);
        }
    }
    return 0;
}
