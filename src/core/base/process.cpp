// Platform-neutral half of the process layer: UTF-8 cleaning, line
// splitting, reading with time-outs and short captured runs.
#include "core/base/process.h"

#include "core/base/i18n.h"
#include "core/base/utf8_path.h"
#include "platform/process_platform.h"

namespace tovrelle {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

// Length of the well-formed UTF-8 sequence starting at `i`, or 0.
size_t valid_sequence_length(std::string_view s, size_t i) {
    // Plain char may be signed, and bytes such as 0xE9 would then compare as negative, so every
    // range test below goes through unsigned char.
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) return 1;
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    // Leads 0x80 to 0xBF are continuation bytes, and 0xC0 and 0xC1 could only spell ASCII in two
    // bytes; both groups fall through to the final 0.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text counts as invalid. The test also keeps the reads
    // below in bounds: E2 82 at the very end needs three bytes, so the answer is 0.
    if (i + length > s.size()) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (size_t k = 2; k < length; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    }
    return length;
}

// Turns a time-out into a fixed moment, so a loop that pumps several times spends one allowance in
// all instead of a fresh one on each pass. No time-out gives no deadline.
std::optional<Clock::time_point> deadline_after(std::optional<milliseconds> timeout) {
    if (!timeout) return std::nullopt;
    return Clock::now() + *timeout;
}

// Never negative: a passed deadline gives 0, and so does a remainder under one millisecond,
// because the cast truncates. An empty result still means "no limit" and must not be confused with
// 0.
std::optional<milliseconds> time_left(std::optional<Clock::time_point> deadline) {
    if (!deadline) return std::nullopt;
    const auto left = std::chrono::duration_cast<milliseconds>(*deadline - Clock::now());
    return left.count() > 0 ? left : milliseconds(0);
}

}  // namespace

// Only the lead byte of a bad sequence is skipped, so good bytes after it survive: for 'a', C3,
// '(' the C3 fails on its second byte and is dropped, and the result is "a(".
std::string drop_invalid_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        const size_t length = valid_sequence_length(bytes, i);
        if (length == 0) {
            ++i;  // a stray byte: dropped, the next byte may start a good sequence
            continue;
        }
        out.append(bytes.substr(i, length));
        i += length;
    }
    return out;
}

// ---- LineSplitter -----------------------------------------------------------

void LineSplitter::emit() {
    // Cleaning waits until the line is complete. A multi-byte character split between two feeds is
    // whole again in partial_ by then, whereas cleaning each chunk would drop both halves.
    lines_.push_back(drop_invalid_utf8(partial_));
    partial_.clear();
}

void LineSplitter::feed(std::string_view bytes) {
    for (const char c : bytes) {
        if (c == '\n') {
            // The LF of a CR LF pair: the CR already ended the line.
            if (after_cr_) {
                // Cleared so that just one LF is swallowed: CR LF LF gives the ended line and then
                // an empty one.
                after_cr_ = false;
                continue;
            }
            emit();
        } else if (c == '\r') {
            // The line goes out at once, without waiting to see whether an LF follows; after_cr_
            // remembers the CR even across feeds, so "a\r" then "\nb\n" gives "a" and "b".
            emit();
            after_cr_ = true;
        } else {
            after_cr_ = false;
            partial_ += c;
        }
    }
}

void LineSplitter::finish() {
    // Text that ends in a terminator gains no extra empty line, and repeated calls add nothing,
    // which pump_lines relies on when it pumps again after the error stream has ended.
    if (!partial_.empty()) emit();
    after_cr_ = false;
}

std::optional<std::string> LineSplitter::next_line() {
    if (lines_.empty()) return std::nullopt;
    std::string line = std::move(lines_.front());
    lines_.pop_front();
    return line;
}

std::vector<std::string> LineSplitter::split(std::string_view text) {
    LineSplitter splitter;
    splitter.feed(text);
    splitter.finish();
    std::vector<std::string> lines;
    while (auto line = splitter.next_line()) lines.push_back(std::move(*line));
    return lines;
}

// ---- ChildProcess -------------------------------------------------------------

// The system's half of the child, with the lines cut from what its pipes
// delivered.
struct ChildProcess::Impl : platform::OsChild {
    LineSplitter stderr_lines;
    LineSplitter stdout_lines;

    // One pump of the pipes; the error stream's new bytes become lines.
    PumpResult pump_lines(std::optional<milliseconds> timeout) {
        const PumpResult result = pump(timeout);
        // The exchange empties stderr_pending, so no byte is split twice. Standard-output bytes
        // stay raw in stdout_pending, because the caller may want them as chunks rather than
        // lines.
        stderr_lines.feed(std::exchange(stderr_pending, {}));
        if (stderr_eof) stderr_lines.finish();
        return result;
    }
};

namespace {

ProcessStartError make_start_error(const std::filesystem::path& program, const std::string& reason) {
    return ProcessStartError(_translatef("Could not start {program}: {reason}",
                                         {{"program", path_to_utf8(program)}, {"reason", reason}}));
}

}  // namespace

ChildProcess::ChildProcess() : impl_(std::make_unique<Impl>()) {}

ChildProcess::~ChildProcess() {
    // The child is ended and reaped before its streams are closed. The wait has no time limit, so
    // it relies on the kill to end the child.
    if (impl_->is_started) {
        impl_->kill();
        wait();
    }
    impl_->close_streams();
}

void ChildProcess::start(const std::filesystem::path& program, const std::vector<std::string>& args,
                         const ProcessOptions& options) {
    if (impl_->is_started) throw std::logic_error("ChildProcess::start called twice");
    impl_->options = options;
    try {
        impl_->start(program, args);
    } catch (const platform::StartFailure& failure) {
        throw make_start_error(program, failure.what());
    }
    // A stream that is not a pipe counts as ended from the start, so its readers report the end
    // instead of waiting for bytes that cannot come.
    impl_->stdout_eof = options.stdout_mode != StreamMode::pipe;
    impl_->stderr_eof = options.stderr_mode != StreamMode::pipe;
}

bool ChildProcess::started() const { return impl_->is_started; }

std::int64_t ChildProcess::pid() const {
    if (!impl_->is_started) return 0;
    return impl_->id();
}

bool ChildProcess::is_running() {
    if (!impl_->is_started) return false;
    std::lock_guard lock(impl_->mutex);
    impl_->try_reap_locked();
    return !impl_->reaped;
}

std::optional<int> ChildProcess::wait(std::optional<milliseconds> timeout) {
    if (!impl_->is_started) return std::nullopt;
    {
        // A child that has already ended gives its status here, even with a time-out of 0. The
        // lock is released before the blocking wait below, otherwise exit_code() on another thread
        // would be stuck for as long as the child runs.
        std::lock_guard lock(impl_->mutex);
        impl_->try_reap_locked();
        if (impl_->reaped) return impl_->status;
    }
    if (timeout) {
        if (!impl_->wait_exit_for(*timeout)) return std::nullopt;
    } else {
        impl_->block_until_exit();
    }
    std::lock_guard lock(impl_->mutex);
    // The waits above only tell that the child ended; its status is collected here, under the
    // lock.
    impl_->try_reap_locked();
    return impl_->reaped ? impl_->status : std::nullopt;
}

std::optional<int> ChildProcess::exit_code() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->status;
}

bool ChildProcess::kill() { return impl_->is_started && impl_->kill(); }

LineRead ChildProcess::read_stderr_line(std::optional<milliseconds> timeout) {
    const auto deadline = deadline_after(timeout);
    while (true) {
        // Queued lines go out before the end is looked at, so lines that arrived together with the
        // end of the stream are not lost. The last unterminated one is among them, since
        // pump_lines has already called finish().
        if (auto line = impl_->stderr_lines.next_line()) return {LineRead::Kind::line, std::move(*line)};
        if (impl_->stderr_eof) return {LineRead::Kind::end, {}};
        if (impl_->pump_lines(time_left(deadline)) == Impl::PumpResult::timed_out) {
            return {LineRead::Kind::timeout, {}};
        }
    }
}

LineRead ChildProcess::read_stdout_line(std::optional<milliseconds> timeout) {
    const auto deadline = deadline_after(timeout);
    while (true) {
        if (!impl_->stdout_pending.empty()) {
            // Bytes moved into the splitter are gone for read_stdout_chunk and read_stdout_all, so
            // one child's output should be read either by lines or raw, not both.
            impl_->stdout_lines.feed(impl_->stdout_pending);
            impl_->stdout_pending.clear();
        }
        if (auto line = impl_->stdout_lines.next_line()) return {LineRead::Kind::line, std::move(*line)};
        if (impl_->stdout_eof) {
            impl_->stdout_lines.finish();
            if (auto line = impl_->stdout_lines.next_line()) return {LineRead::Kind::line, std::move(*line)};
            return {LineRead::Kind::end, {}};
        }
        if (impl_->pump_lines(time_left(deadline)) == Impl::PumpResult::timed_out) {
            return {LineRead::Kind::timeout, {}};
        }
    }
}

std::string ChildProcess::read_stdout_chunk(std::optional<milliseconds> timeout) {
    const auto deadline = deadline_after(timeout);
    // A pump may bring only error-stream bytes, hence the loop. An empty result means either
    // time-out or end of stream; stdout_closed() tells which.
    while (impl_->stdout_pending.empty() && !impl_->stdout_eof) {
        if (impl_->pump_lines(time_left(deadline)) == Impl::PumpResult::timed_out) break;
    }
    return std::exchange(impl_->stdout_pending, {});
}

bool ChildProcess::stdout_closed() const { return impl_->stdout_eof && impl_->stdout_pending.empty(); }

std::string ChildProcess::read_stdout_all() {
    while (!impl_->stdout_eof) impl_->pump_lines(std::nullopt);
    return std::exchange(impl_->stdout_pending, {});
}

bool ChildProcess::write_stdin(std::string_view bytes) { return impl_->write_stdin(bytes); }

void ChildProcess::close_stdin() { impl_->close_stdin(); }

// ---- short runs -----------------------------------------------------------------

void ChildStopper::end_all() {
    // The lock is held through the kills: detach() needs it too, so a child cannot be detached and
    // destroyed while it is being killed here. A child attached afterwards finds ended_ set.
    std::lock_guard lock(mutex_);
    ended_ = true;
    for (ChildProcess* child : children_) child->kill();
}

bool ChildStopper::ended() const {
    std::lock_guard lock(mutex_);
    return ended_;
}

bool ChildStopper::attach(ChildProcess& child) {
    std::lock_guard lock(mutex_);
    // The child is listed even when it is killed at once, so callers detach in both cases.
    children_.push_back(&child);
    if (ended_) child.kill();
    return !ended_;
}

void ChildStopper::detach(ChildProcess& child) {
    std::lock_guard lock(mutex_);
    std::erase(children_, &child);
}

CapturedRun run_and_capture(const std::filesystem::path& program, const std::vector<std::string>& args,
                            std::optional<milliseconds> timeout, ChildStopper* stopper) {
    const auto deadline = deadline_after(timeout);
    ChildProcess child;
    ProcessOptions options;
    options.stdin_mode = StreamMode::discard;
    child.start(program, args, options);
    // Declared after the child and therefore destroyed before it, on exceptions too, so the
    // stopper never holds a pointer to a destroyed child.
    struct Attachment {
        ChildStopper* stopper;
        ChildProcess& child;
        ~Attachment() {
            if (stopper) stopper->detach(child);
        }
    } attachment{stopper, child};
    if (stopper) stopper->attach(child);

    CapturedRun run;
    std::string stdout_bytes;
    std::string stderr_text;
    // Every read pumps both pipes, so a child filling its error stream while
    // the standard output is read cannot stall.
    while (!child.stdout_closed() && !run.timed_out) {
        const auto left = time_left(deadline);
        // read_stdout_chunk does not report a time-out, so the deadline is checked here before
        // each read.
        if (left && left->count() == 0) {
            run.timed_out = true;
            break;
        }
        stdout_bytes += child.read_stdout_chunk(left);
    }
    while (!run.timed_out) {
        LineRead line = child.read_stderr_line(time_left(deadline));
        if (line.kind == LineRead::Kind::end) break;
        if (line.kind == LineRead::Kind::timeout) {
            run.timed_out = true;
            break;
        }
        stderr_text += line.text;
        // Each line gets an LF whatever ended it: "a\rb" is returned as "a\nb\n".
        stderr_text += '\n';
    }
    if (!run.timed_out) {
        // Closed pipes do not prove that the child has exited, so the wait uses what is left of
        // the same deadline.
        run.exit_code = child.wait(time_left(deadline));
        run.timed_out = !run.exit_code.has_value();
    }
    if (run.timed_out) {
        child.kill();
        // Reaps the child and ignores its status, which would come from the kill. Output read
        // before the time-out is still returned.
        child.wait();
        run.exit_code.reset();
    }
    // Cleaned as a whole because a chunk may end inside a character; the error text was already
    // cleaned line by line.
    run.stdout_text = drop_invalid_utf8(stdout_bytes);
    run.stderr_text = std::move(stderr_text);
    return run;
}

std::int64_t start_detached(const std::filesystem::path& program, const std::vector<std::string>& args) {
    try {
        // No ChildProcess is involved, so no destructor here ends the program.
        return platform::start_detached(program, args);
    } catch (const platform::StartFailure& failure) {
        throw make_start_error(program, failure.what());
    }
}

std::string join_command_for_log(const std::vector<std::string>& command) {
    std::string joined;
    for (const auto& part : command) {
        if (!joined.empty()) joined += ' ';
        joined += part;
    }
    return joined;
}

}  // namespace tovrelle
