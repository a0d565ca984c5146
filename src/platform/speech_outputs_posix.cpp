// Linux: speech-dispatcher, used only while a screen reader runs (the desktop
// says so, or one is found among the user's processes), so nobody hears a
// voice they did not ask for.
#include <gio/gio.h>
#include <libspeechd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "core/app/speech.h"

namespace tovrelle {
namespace {

bool screen_reader_enabled() {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        if (error) g_error_free(error);
        return false;
    }
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.a11y.Status", "ScreenReaderEnabled"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NONE, 500, nullptr, &error);
    g_object_unref(bus);
    if (!reply) {
        if (error) g_error_free(error);
        return false;
    }
    GVariant* boxed = nullptr;
    g_variant_get(reply, "(v)", &boxed);
    const bool enabled = boxed && g_variant_is_of_type(boxed, G_VARIANT_TYPE_BOOLEAN) &&
                         g_variant_get_boolean(boxed);
    if (boxed) g_variant_unref(boxed);
    g_variant_unref(reply);
    return enabled;
}

class SpeechDispatcherOutput final : public SpeechOutput {
public:
    ~SpeechDispatcherOutput() override {
        if (connection_) spd_close(connection_);
    }
    bool is_active() override { return screen_reader_enabled() || screen_reader_process_running(); }
    void say(const std::string& message, bool interrupt) override {
        // Connecting may start the speech server, so it waits until a screen
        // reader is known to run.
        if (!connection_) connection_ = spd_open("Tovrelle", "main", nullptr, SPD_MODE_SINGLE);
        if (!connection_) throw std::runtime_error("speech-dispatcher injoignable");
        if (interrupt) spd_cancel(connection_);
        if (spd_say(connection_, SPD_MESSAGE, message.c_str()) < 0)
            throw std::runtime_error("spd_say a échoué");
    }

private:
    SPDConnection* connection_ = nullptr;
};

// Writes each announcement as a line to the file the tests name; never
// present in a normal run.
class RecordingOutput final : public SpeechOutput {
public:
    explicit RecordingOutput(std::string path) : path_(std::move(path)) {}
    bool is_active() override { return true; }
    void say(const std::string& message, bool interrupt) override {
        std::ofstream(path_, std::ios::app) << (interrupt ? "! " : "+ ") << message << '\n';
    }

private:
    std::string path_;
};

}  // namespace

std::vector<SpeechOutputEntry> platform_speech_outputs() {
    std::vector<SpeechOutputEntry> outputs;
    if (const char* record = std::getenv("TOVRELLE_SPEECH_RECORD"); record && *record) {
        const std::string path = record;
        outputs.push_back({"Recording", [path] { return std::make_unique<RecordingOutput>(path); }});
    }
    outputs.push_back({"Speech Dispatcher", [] { return std::make_unique<SpeechDispatcherOutput>(); }});
    return outputs;
}

}  // namespace tovrelle
