#pragma once
// How a child program's standard streams are given and when it is ended for
// us: the plain choices the process layer (core/base/process.h) passes down
// to the system's half (process_platform.h).
namespace tovrelle::platform {

enum class StreamMode {
    pipe,     // readable by the parent (or writable, for standard input)
    discard,  // the null device
};

struct ProcessOptions {
    StreamMode stdin_mode = StreamMode::pipe;
    StreamMode stdout_mode = StreamMode::pipe;
    StreamMode stderr_mode = StreamMode::pipe;
    // When the child is ended for us, so that a crashed or killed program
    // leaves no converter or helper running:
    //  - starting_thread: with the thread that started it (Linux ties its
    //    death signal to that thread; Windows to the program),
    //  - program: with this program, whichever thread started it (for a
    //    child kept and used by many threads, such as a resident helper),
    //  - nothing: it may outlive the program.
    enum class EndsWith { starting_thread, program, nothing };
    EndsWith ends_with = EndsWith::starting_thread;
    // For long CPU-bound work (converters): the child runs at a lower CPU
    // priority (nice 10 on POSIX, below normal on Windows), so the window and
    // the screen reader keep the processor while it works.
    bool lower_priority = false;
};

}  // namespace tovrelle::platform
