// Linux: speech-dispatcher, used only while a screen reader runs (the desktop
// says so, or one is found among the user's processes), so nobody hears a
// voice they did not ask for. Whether one runs is known ahead of each
// sentence (the status the caller makes): nothing is asked over D-Bus per
// sentence.
#include <gio/gio.h>
#include <libspeechd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <stdexcept>

#include "platform/speech_outputs.h"

namespace tovrelle::platform {
namespace {

constexpr const char* A11Y_BUS_NAME = "org.a11y.Bus";
constexpr const char* A11Y_BUS_PATH = "/org/a11y/bus";
constexpr const char* A11Y_STATUS_INTERFACE = "org.a11y.Status";
constexpr const char* SCREEN_READER_PROPERTY = "ScreenReaderEnabled";

// The flag out of a boxed property value; nullopt when it is not a boolean.
std::optional<bool> flag_from_variant(GVariant* value) {
    if (!value || !g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) return std::nullopt;
    return g_variant_get_boolean(value) != FALSE;
}

// Follows the desktop's "screen reader enabled" flag: one read at start,
// then the bus's PropertiesChanged signal, delivered by the main loop of the
// thread that created the watcher (the window's, as speech is main-thread
// only). Nothing here runs per announcement.
class DesktopFlagWatcher {
public:
    explicit DesktopFlagWatcher(ScreenReaderStatus& state) : state_(state) {
        GError* error = nullptr;
        bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        if (!bus_) {
            if (error) g_error_free(error);
            state_.set_desktop_flag(std::nullopt);
            return;
        }
        // Subscribed before the first read, so a change in between is not lost.
        subscription_ = g_dbus_connection_signal_subscribe(
            bus_, A11Y_BUS_NAME, "org.freedesktop.DBus.Properties", "PropertiesChanged", A11Y_BUS_PATH,
            A11Y_STATUS_INTERFACE, G_DBUS_SIGNAL_FLAGS_NONE, &DesktopFlagWatcher::on_changed, this,
            nullptr);
        state_.set_desktop_flag(read_flag());
    }
    ~DesktopFlagWatcher() {
        if (!bus_) return;
        if (subscription_) g_dbus_connection_signal_unsubscribe(bus_, subscription_);
        g_object_unref(bus_);
    }
    DesktopFlagWatcher(const DesktopFlagWatcher&) = delete;
    DesktopFlagWatcher& operator=(const DesktopFlagWatcher&) = delete;

private:
    std::optional<bool> read_flag() {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(
            bus_, A11Y_BUS_NAME, A11Y_BUS_PATH, "org.freedesktop.DBus.Properties", "Get",
            g_variant_new("(ss)", A11Y_STATUS_INTERFACE, SCREEN_READER_PROPERTY), G_VARIANT_TYPE("(v)"),
            G_DBUS_CALL_FLAGS_NONE, 500, nullptr, &error);
        if (!reply) {
            if (error) g_error_free(error);
            return std::nullopt;
        }
        GVariant* boxed = nullptr;
        g_variant_get(reply, "(v)", &boxed);
        const auto flag = flag_from_variant(boxed);
        if (boxed) g_variant_unref(boxed);
        g_variant_unref(reply);
        return flag;
    }

    // PropertiesChanged (interface, {name: value}, [invalidated names]).
    static void on_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                           GVariant* parameters, gpointer self) {
        auto* watcher = static_cast<DesktopFlagWatcher*>(self);
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv}as)"))) return;
        const gchar* interface_name = nullptr;
        GVariant* changed = nullptr;
        GVariant* invalidated = nullptr;
        g_variant_get(parameters, "(&s@a{sv}@as)", &interface_name, &changed, &invalidated);
        if (g_strcmp0(interface_name, A11Y_STATUS_INTERFACE) == 0) {
            if (GVariant* value = g_variant_lookup_value(changed, SCREEN_READER_PROPERTY, nullptr)) {
                watcher->state_.set_desktop_flag(flag_from_variant(value));
                g_variant_unref(value);
            } else if (strv_contains(invalidated, SCREEN_READER_PROPERTY)) {
                // Announced without its value: read it once more.
                watcher->state_.set_desktop_flag(watcher->read_flag());
            }
        }
        g_variant_unref(changed);
        g_variant_unref(invalidated);
    }

    static bool strv_contains(GVariant* names, const char* wanted) {
        gsize count = 0;
        const gchar** list = g_variant_get_strv(names, &count);
        bool found = false;
        for (gsize i = 0; i < count && !found; ++i) found = g_strcmp0(list[i], wanted) == 0;
        g_free(list);
        return found;
    }

    ScreenReaderStatus& state_;
    GDBusConnection* bus_ = nullptr;
    guint subscription_ = 0;
};

class SpeechDispatcherOutput final : public SpeechOutput {
public:
    explicit SpeechDispatcherOutput(std::unique_ptr<ScreenReaderStatus> state)
        : state_(std::move(state)), watcher_(*state_) {}
    ~SpeechDispatcherOutput() override {
        if (connection_) spd_close(connection_);
    }
    bool is_active() override { return state_->is_active(); }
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
    std::unique_ptr<ScreenReaderStatus> state_;
    DesktopFlagWatcher watcher_;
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

std::vector<SpeechOutputEntry> speech_outputs(const ScreenReaderStatusFactory& make_status) {
    std::vector<SpeechOutputEntry> outputs;
    if (const char* record = std::getenv("TOVRELLE_SPEECH_RECORD"); record && *record) {
        const std::string path = record;
        outputs.push_back({"Recording", [path] { return std::make_unique<RecordingOutput>(path); }});
    }
    outputs.push_back(
        {"Speech Dispatcher", [make_status] { return std::make_unique<SpeechDispatcherOutput>(make_status()); }});
    return outputs;
}

}  // namespace tovrelle::platform
