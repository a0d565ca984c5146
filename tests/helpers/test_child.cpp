// A child for the process runner's tests, the same program on every system
// (the shell and its tools exist on Linux only). One mode per run:
//   args A...            writes each argument followed by '|' to standard output
//   streams OUT ERR CODE writes OUT to standard output, ERR to standard error, exits CODE
//   large                300000 'e' to standard error, 500000 'o' to standard
//                        output, 300000 'e' to standard error
//   bytes                writes "caf", the byte E9, " " and UTF-8 "é" to standard output
//   sleep SECONDS        waits, writing nothing
//   lines-then-sleep     writes "one\rtwo\r\n" to standard error, then waits 30 s
//   cat                  copies standard input to standard output
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

void write_all(std::FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

void wait_seconds(int seconds) { std::this_thread::sleep_for(std::chrono::seconds(seconds)); }

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    // Bytes pass unchanged: no line-break translation.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    if (argc < 2) return 64;
    const std::string mode = argv[1];
    if (mode == "args") {
        std::string text;
        for (int i = 2; i < argc; ++i) text += std::string(argv[i]) + "|";
        write_all(stdout, text);
        return 0;
    }
    if (mode == "streams" && argc == 5) {
        write_all(stdout, argv[2]);
        write_all(stderr, argv[3]);
        return std::atoi(argv[4]);
    }
    if (mode == "large") {
        write_all(stderr, std::string(300000, 'e'));
        write_all(stdout, std::string(500000, 'o'));
        write_all(stderr, std::string(300000, 'e'));
        return 0;
    }
    if (mode == "bytes") {
        write_all(stdout, "caf\xE9 \xC3\xA9");
        return 0;
    }
    if (mode == "sleep" && argc == 3) {
        wait_seconds(std::atoi(argv[2]));
        return 0;
    }
    if (mode == "lines-then-sleep") {
        write_all(stderr, "one\rtwo\r\n");
        wait_seconds(30);
        return 0;
    }
    if (mode == "cat") {
        char buffer[4096];
        std::size_t count;
        while ((count = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) {
            std::fwrite(buffer, 1, count, stdout);
            std::fflush(stdout);
        }
        return 0;
    }
    return 64;
}
