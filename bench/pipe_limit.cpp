// Writes `bytes` bytes to standard output in blocks of the program's buffer
// size for a pipe, from one ready buffer, with the pipe enlarged as the program
// enlarges it: the fastest any writer of the same blocks can feed a pipe.
//
//   pipe_limit BYTES
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform.hpp"
#include "tunables.hpp"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    long long left = std::atoll(argv[1]);
    superb::enlarge_pipe(1);
    std::vector<char> block(superb::kStreamBufferBytes, 'x');
    for (std::size_t i = 63; i < block.size(); i += 64) block[i] = '\n';
    while (left > 0) {
        std::size_t size =
            left < static_cast<long long>(block.size()) ? static_cast<std::size_t>(left) : block.size();
        long n = superb::write_some(1, block.data(), size);
        if (n <= 0) return 1;
        left -= n;
    }
    return 0;
}
