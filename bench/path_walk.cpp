// The one-thread walk of [FIRST, LAST] to standard output with one vector
// path's line writer, as the program walks with the path it chooses: the
// segment's verdicts, then its lines into the output's buffer, a write
// whenever the next lines might not fit. For bench/run.sh to time each
// path of this CPU, and to compare their bytes. Without arguments, lists
// the paths this CPU can run, from the baseline up.
//
//   path_walk [PATH FIRST LAST]
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "line_writer.hpp"
#include "output.hpp"
#include "paths.hpp"
#include "range_verdicts.hpp"

int main(int argc, char** argv) {
    const std::vector<WriterPath> paths = writer_paths_of_this_cpu();
    if (argc == 1) {
        for (const WriterPath& p : paths) std::printf("%s\n", p.name);
        return 0;
    }
    if (argc != 4) return 2;
    const auto path = std::find_if(paths.begin(), paths.end(),
                                   [&](const WriterPath& p) { return std::string_view(argv[1]) == p.name; });
    if (path == paths.end()) return 2;
    const std::int64_t first = std::strtoll(argv[2], nullptr, 10), last = std::strtoll(argv[3], nullptr, 10);

    superb::VerdictTablesAndSegment tables = superb::make_verdict_tables_and_segment();
    std::vector<std::uint64_t> verdicts(superb::kVerdictWords);
    const superb::LineEndings endings = superb::make_line_endings();
    superb::LineHead head = superb::head_of(first);
    superb::Output out(1);
    for (std::int64_t x = first; x <= last;) {
        const auto count =
            static_cast<std::size_t>(std::min<std::int64_t>(last - x + 1, superb::kSegmentValues));
        superb::fill_verdicts(tables, x, count, verdicts.data());
        for (std::size_t i = 0; i < count;) {
            const std::size_t fit = out.room() / superb::kLineRoom;
            if (fit == 0) {
                if (!out.flush()) return 1;
                continue;
            }
            const std::size_t lines = std::min(count - i, fit);
            out.gathered_to(path->put(out.free_space(), head, endings, verdicts.data(), i, lines));
            i += lines;
        }
        x += static_cast<std::int64_t>(count);
    }
    return out.flush() ? 0 : 1;
}
