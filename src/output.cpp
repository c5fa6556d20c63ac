#include "output.hpp"

#include <cstring>

#include "platform.hpp"
#include "tunables.hpp"

namespace superb {

Output open_output(int fd) {
    prepare_output(fd);
    return Output{fd, is_terminal(fd), std::make_unique_for_overwrite<char[]>(kOutputBufferBytes),
                  kOutputBufferBytes};
}

void put_text(Output& out, std::string_view text) {
    if (room(out) < text.size() && !flush(out)) return;
    std::memcpy(write_position(out), text.data(), text.size());
    out.used += text.size();
}

bool write_through(Output& out, std::string_view data) {
    if (out.error != 0) return false;
    out.error = write_fully(out.fd, data);
    if (out.error != 0) return false;
    out.written += data.size();
    return true;
}

bool flush(Output& out) {
    if (!write_through(out, {out.buffer.get(), out.used})) return false;
    out.used = 0;
    return true;
}

}  // namespace superb
