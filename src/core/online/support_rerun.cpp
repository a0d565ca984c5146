// The verbose re-run of a failed conversion whose log goes with an error
// report. It runs through the one converter-run class with a time limit, and
// it never costs the user a file: it writes to a temporary name when
// something exists at the output path, and whatever it wrote is removed.
#include <exception>
#include <optional>

#include "core/base/logger.h"
#include "core/base/output_file.h"
#include "core/base/utf8_path.h"
#include "core/convert/converter_run.h"
#include "core/online/support_report.h"

namespace tovrelle {

namespace {

// The converter's last argument is its output, except standard output ("-")
// or a protocol address ("pipe:1"), which are not files to protect.
bool is_output_file_argument(const std::string& argument) {
    if (argument.empty() || argument == "-") return false;
    const auto colon = argument.find(':');
    if (colon != std::string::npos && colon > 1 && argument.find_first_of("/\\") > colon) return false;
    return true;
}

}  // namespace

std::string rerun_ffmpeg_verbose(const std::vector<std::string>& original_cmd, std::chrono::seconds timeout) {
    // The notes below travel in the report's debug log, read by the maker:
    // they stay in English.
    if (original_cmd.empty()) return "[No FFmpeg command available for diagnostic re-run]";
    std::vector<std::string> command = original_cmd;
    command.insert(command.begin() + 1, {"-loglevel", "verbose"});
    std::string output;
    try {
        std::optional<PendingOutput> pending;
        if (original_cmd.size() > 1 && is_output_file_argument(original_cmd.back())) {
            pending.emplace(utf8_to_path(original_cmd.back()));
            command.back() = path_to_utf8(pending->writing_path());
        }
        ConverterRun run(command);
        run.set_time_limit(timeout);
        run.on_line([&output](const std::string& line) {
            if (!output.empty()) output += '\n';
            output += line;
        });
        const ConverterRunResult result = run.run();
        if (pending) pending->discard();
        if (result.ending == ConverterRunResult::Ending::timed_out) {
            LOG_INFO("Relance de diagnostic arrêtée après {} secondes", timeout.count());
            output += "\n[Diagnostic timed out after " + std::to_string(timeout.count()) + " seconds]";
        }
        return output;
    } catch (const std::exception& error) {
        LOG_WARNING("Relance de diagnostic impossible : {}", error.what());
        return std::string("[Diagnostic re-run failed: ") + error.what() + "]";
    }
}

}  // namespace tovrelle
