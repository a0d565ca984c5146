#pragma once
// Process-wide log on the standard output:
//   HH:MM:SS [LEVEL] [file:line] message
// Messages use fmt-style braces for their values.
#include <spdlog/spdlog.h>

namespace tovrelle {

// Configures the log and writes the session header lines. Called once at start-up.
void setup_logger();
// The unhandled-failure path: logs at CRITICAL "Exception non gérée :" and the reason.
void handle_exception(const std::string& reason);

}  // namespace tovrelle

#define TOV_LOG(level, ...) \
    SPDLOG_LOGGER_CALL(spdlog::default_logger_raw(), level, __VA_ARGS__)
#define LOG_DEBUG(...) TOV_LOG(spdlog::level::debug, __VA_ARGS__)
#define LOG_INFO(...) TOV_LOG(spdlog::level::info, __VA_ARGS__)
#define LOG_WARNING(...) TOV_LOG(spdlog::level::warn, __VA_ARGS__)
#define LOG_ERROR(...) TOV_LOG(spdlog::level::err, __VA_ARGS__)
#define LOG_CRITICAL(...) TOV_LOG(spdlog::level::critical, __VA_ARGS__)
