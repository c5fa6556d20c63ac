#include "walk.hpp"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <memory>

#include "line_writer.hpp"
#include "range_verdicts.hpp"
#include "stop.hpp"

namespace superb {
namespace {

// The walk's tables (11 KiB) and verdicts (64 KiB) live on the heap, not
// on the stack, so that the program walks under ulimit -s 16.
struct WalkMemory {
    const VerdictTables tables = make_verdict_tables();
    SieveSegment segment;
    std::unique_ptr<std::uint64_t[]> verdicts =
        std::make_unique_for_overwrite<std::uint64_t[]>(kVerdictWords);
};

}  // namespace

void walk(int first, int last, Output& out, ProgressMeter& meter) {
    if (first > last) return;
    const auto memory = std::make_unique<WalkMemory>();
    const LineEndings endings = make_line_endings();
    std::uint64_t* const verdicts = memory->verdicts.get();
    LineHead head = head_of(first);

    // Positions are 64-bit, since the walk may end at the largest int.
    for (std::int64_t x = first; x <= last;) {
        std::size_t count = static_cast<std::size_t>(std::min<std::int64_t>(last - x + 1, kSegmentValues));
        fill_verdicts(memory->tables, memory->segment, x, count, verdicts);

        for (std::size_t i = 0; i < count;) {
            std::size_t fit = out.line_by_line() ? 1 : out.free_bytes() / kLineRoom;
            if (fit == 0) {
                // Only files and devices have a meter, and they never take a line a write.
                if (!out.flush() || stop_signal() != 0) return;
                // The emptied buffer must hold a line, or the walk would loop here.
                assert(out.free_bytes() >= kLineRoom);
                update_meter(meter, Clock::now(), static_cast<std::uint64_t>(x - first) + i);
                continue;
            }
            std::size_t lines = std::min(count - i, fit);
            // put_lines may store up to kLineRoom bytes a line.
            assert(lines * kLineRoom <= out.free_bytes());
            out.mark_gathered_up_to(put_lines(out.next_free_byte(), head, endings, verdicts, i, lines));
            i += lines;
            if (out.line_by_line() && (!out.flush() || stop_signal() != 0)) return;
        }
        x += static_cast<std::int64_t>(count);
    }
}

}  // namespace superb
