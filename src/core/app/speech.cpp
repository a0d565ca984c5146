/*
 * Speaks a message through the first speech output that is active and accepts it. The outputs are
 * created on the first non-empty message and kept in order of preference, and failures are logged
 * at debug level or dropped, so callers never see an exception. The shared lists have no lock, so
 * calls must not overlap.
 */
#include "core/app/speech.h"

#include <optional>

#include "core/app/screen_reader_state.h"
#include "core/base/logger.h"

namespace tovrelle {
namespace {

struct Speaker {
    std::string name;
    std::unique_ptr<SpeechOutput> output;
};

std::optional<std::vector<SpeechOutputEntry>> g_output_entries;
// Built at the first announcement and never rebuilt: an output that could not
// be created stays out for the life of the process.
std::optional<std::vector<Speaker>> g_speakers;

// Rethrows the stored exception to learn its type, since an exception_ptr cannot be inspected
// directly.
std::string describe(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "erreur inconnue";
    }
}

void _ensure_speakers() {
    if (g_speakers) return;
    // Set before the outputs are listed: if listing them throws, the empty list stays and later
    // messages are silent.
    g_speakers.emplace();
    const auto entries = g_output_entries ? *g_output_entries : platform_speech_outputs();
    for (const auto& entry : entries) {
        try {
            auto output = entry.create();
            if (output) g_speakers->push_back({entry.name, std::move(output)});
        } catch (...) {
            LOG_DEBUG("Sortie vocale {} indisponible. {}", entry.name, describe(std::current_exception()));
        }
    }
}

}  // namespace

void speak(const std::string& message, bool interrupt) {
    if (message.empty()) return;
    try {
        _ensure_speakers();
        for (auto& speaker : *g_speakers) {
            try {
                // Asked for every message, as a screen reader may start or stop meanwhile. If the
                // first output is inactive and the second throws, the third speaks; the return
                // after say keeps a message from being spoken twice.
                if (!speaker.output->is_active()) continue;
                speaker.output->say(message, interrupt);
                return;
            } catch (...) {
                LOG_DEBUG("Échec d'annonce via {}. {}", speaker.name, describe(std::current_exception()));
            }
        }
    } catch (...) {
        // Speech is a courtesy; it must never disturb the window.
    }
}

std::vector<SpeechOutputEntry> platform_speech_outputs() {
    return platform::speech_outputs(
        [] { return std::make_unique<ScreenReaderState>([] { return screen_reader_process_running(); }); });
}

void _set_speech_outputs_for_testing(std::vector<SpeechOutputEntry> outputs) {
    g_output_entries = std::move(outputs);
    // Drops the speakers already built, so the next message creates them from the new entries.
    g_speakers.reset();
}

}  // namespace tovrelle
