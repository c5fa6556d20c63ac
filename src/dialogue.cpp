#include "dialogue.hpp"

#include <cstdint>
#include <string>
#include <utility>

#include "platform.hpp"
#include "progress_meter.hpp"
#include "stop.hpp"
#include "walk.hpp"

int a[2];

namespace superb {
namespace {

// Writes the prompt and reads one bound. The prompt, newline included, is on
// the screen before the read can block.
DialogueResult ask(std::istream& in, Output& out, const DialogueStreams& streams, const char* prompt,
                   int& bound) {
    out.put_text(prompt);
    out.put_text(kNewline);
    // No stop can be taken yet, since the signals keep their defaults until
    // the walk: a failed flush here is a failed write.
    if (!out.flush()) return {DialogueEnd::write_failed, out.error()};
    if (streams.prompt_echo_fd >= 0) {
        // The echo goes unchecked, since standard output has the prompt.
        // Standard error stays in text mode, so "\n" is CR LF on Windows.
        write_fully(streams.prompt_echo_fd, std::string(prompt) + "\n");
    }
    // The standard extraction decides everything about bad input.
    in >> bound;
    // Only an input that could not be read at all is an error of the run's own.
    if (streams.input != nullptr && streams.input->error() != 0)
        return {DialogueEnd::read_failed, streams.input->error()};
    return {DialogueEnd::finished};
}

// Gives unread input back before the walk, since a signal may end the walk
// without the program returning. It syncs the buffer itself, because
// istream::sync does nothing once a read has failed.
void give_back_unread_input(std::istream& in, const DialogueStreams& streams) {
    if (streams.gives_back && in.rdbuf() != nullptr) in.rdbuf()->pubsync();
}

}  // namespace

DialogueStreams standard_dialogue_streams(const InputBuffer& standard_input) {
    DialogueStreams streams;
    streams.input = &standard_input;
    streams.gives_back = !share_offset(0, 1);
    // Only a file or a device shows the person nothing: a pipe's or a
    // socket's reader may show the output on this very terminal (tee, a
    // pager), and would show the prompts twice or draw over the status line.
    const StreamKind output = stream_kind(1);
    if ((output == StreamKind::file || output == StreamKind::device) && is_terminal(2)) {
        if (is_terminal(0)) streams.prompt_echo_fd = 2;
        if (can_overprint(2)) streams.meter_fd = 2;
    }
    return streams;
}

DialogueResult run_dialogue(std::istream& in, Output& out, const DialogueStreams& streams) {
    for (auto [prompt, bound] : {std::pair{kFirstPrompt, &a[0]}, std::pair{kSecondPrompt, &a[1]}}) {
        DialogueResult asked = ask(in, out, streams, prompt, *bound);
        if (asked.end != DialogueEnd::finished) {
            give_back_unread_input(in, streams);
            return asked;
        }
    }
    give_back_unread_input(in, streams);
    // Until the walk, a stop signal ends the program at once.
    defer_stop_signals();
    const std::uint64_t values = a[0] <= a[1] ? static_cast<std::uint64_t>(std::int64_t{a[1]} - a[0] + 1) : 0;
    out.enlarge_pipe_for(values);
    ProgressMeter meter;
    if (streams.meter_fd >= 0 && values != 0) meter = start_meter(streams.meter_fd, values, Clock::now());
    walk(a[0], a[1], out, meter);
    const bool flushed = out.flush();
    DialogueResult result{DialogueEnd::finished};
    if (stop_signal() != 0) result = {DialogueEnd::stopped};
    else if (!flushed) result = {DialogueEnd::write_failed, out.error()};
    if (result.end == DialogueEnd::finished) clear_meter(meter);
    else end_meter_line(meter);
    return result;
}

}  // namespace superb
