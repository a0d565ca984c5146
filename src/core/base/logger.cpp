/*
 * Builds the process-wide spdlog logger and routes fatal failures into it. setup_logger chooses a
 * sink, gives it a line format using the two custom flags below, makes the logger the default one
 * and only then writes the session header through the LOG_ macros. Last, it registers
 * on_terminate, which sends an unhandled exception through handle_exception to the same log before
 * aborting. The macros use a raw pointer to the default logger, so setup must not run while
 * another thread is logging.
 */
#include "core/base/logger.h"

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/null_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <exception>
#include <string>
#include <string_view>

#include "platform/console.h"

namespace tovrelle {
namespace {

// Level names as users and support staff read them in reports.
class LevelNameFlag final : public spdlog::custom_flag_formatter {
public:
    void format(const spdlog::details::log_msg& msg, const std::tm&,
                spdlog::memory_buf_t& dest) override {
        std::string_view name = "INFO";
        // Trace and debug share one name; a level outside the listed cases keeps "INFO".
        switch (msg.level) {
            case spdlog::level::trace:
            case spdlog::level::debug: name = "DEBUG"; break;
            case spdlog::level::info: name = "INFO"; break;
            case spdlog::level::warn: name = "WARNING"; break;
            case spdlog::level::err: name = "ERROR"; break;
            case spdlog::level::critical: name = "CRITICAL"; break;
            default: break;
        }
        dest.append(name.data(), name.data() + name.size());
    }
    // spdlog clones custom flags along with their formatter. The flag has no state, so a new
    // object is an exact copy.
    std::unique_ptr<custom_flag_formatter> clone() const override {
        return std::make_unique<LevelNameFlag>();
    }
};

// "file:line" with the source file's base name and no extension.
class SourceFlag final : public spdlog::custom_flag_formatter {
public:
    void format(const spdlog::details::log_msg& msg, const std::tm&,
                spdlog::memory_buf_t& dest) override {
        std::string_view file = msg.source.filename ? msg.source.filename : "";
        // The folders go first, so a dot in a folder name is not taken for the extension:
        // "src/core/base/i18n.cpp" becomes "i18n". A name whose only dot comes first is kept
        // whole, and a record without a source file shows "?".
        if (const auto slash = file.find_last_of("/\\"); slash != std::string_view::npos)
            file.remove_prefix(slash + 1);
        if (const auto dot = file.rfind('.'); dot != std::string_view::npos && dot > 0)
            file = file.substr(0, dot);
        if (file.empty()) file = "?";
        const std::string text = std::string(file) + ":" + std::to_string(msg.source.line);
        dest.append(text.data(), text.data() + text.size());
    }
    std::unique_ptr<custom_flag_formatter> clone() const override {
        return std::make_unique<SourceFlag>();
    }
};

void on_terminate() {
    std::string reason = "terminate";
    // There is no current exception when std::terminate was called directly; the reason then stays
    // "terminate". Otherwise rethrowing is the way to reach the exception's type and message.
    if (const auto failure = std::current_exception()) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            reason = error.what();
        } catch (...) {
            reason = "exception inconnue";
        }
    }
    handle_exception(reason + platform::stack_trace());
    // A terminate handler must not return.
    std::abort();
}

}  // namespace

void handle_exception(const std::string& reason) {
    LOG_CRITICAL("Exception non gérée : {}", reason);
}

void setup_logger() {
    // This also drops the default logger, so no LOG_ macro may run before set_default_logger
    // below.
    spdlog::drop_all();
    spdlog::sink_ptr sink;
    if (platform::has_standard_output())
        sink = std::make_shared<spdlog::sinks::stdout_sink_mt>();
    else
        sink = std::make_shared<spdlog::sinks::null_sink_mt>();
    auto logger = std::make_shared<spdlog::logger>("tovrelle", sink);
    auto formatter = std::make_unique<spdlog::pattern_formatter>();
    // The flags are added before set_pattern, which compiles the pattern and must already know "*"
    // and "&".
    formatter->add_flag<LevelNameFlag>('*').add_flag<SourceFlag>('&');
    formatter->set_pattern("%H:%M:%S [%*] [%&] %v");
    logger->set_formatter(std::move(formatter));
    logger->set_level(spdlog::level::info);
    // Records must reach a pipe reader line by line, not at exit.
    logger->flush_on(spdlog::level::trace);
    spdlog::set_default_logger(logger);

    LOG_INFO("=== SESSION DÉMARRÉE ===");
    LOG_INFO("Système : {}", platform::operating_system_description());
    // With __cplusplus at 202002, dividing by 100 gives 2020 and the remainder 20, shown as
    // "C++20".
    LOG_INFO("Environnement d'exécution : C++{} ({})", __cplusplus / 100 % 100, TOVRELLE_COMPILER_VERSION);

    // Registered last, so the handler finds a working logger.
    std::set_terminate(on_terminate);
}

}  // namespace tovrelle
