// The walk of [FIRST, LAST] to standard output with one vector path's line
// writer, as the program walks with the path it chooses. For bench/run.sh
// to time each path of this CPU, and to compare their bytes. Without
// arguments, lists the paths this CPU can run, from the baseline up.
//
//   path_walk [PATH FIRST LAST]
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "output.hpp"
#include "paths.hpp"
#include "progress_meter.hpp"
#include "walk.hpp"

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
    const int first = std::atoi(argv[2]), last = std::atoi(argv[3]);
    superb::Output out(1);
    // A pipe as large as the program's: into pv, this is the program on that path.
    if (first <= last) out.enlarge_pipe_for(static_cast<std::uint64_t>(std::int64_t{last} - first + 1));
    superb::ProgressMeter no_meter;
    superb::walk(first, last, out, no_meter, path->put);
    return out.flush() ? 0 : 1;
}
