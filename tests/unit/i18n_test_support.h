#pragma once
// Helpers shared by the language, catalogue and documentation tests:
// throw-away folders, catalogue files built on the fly, the system locale
// named for a test.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "file_bytes.h"
#include "core/base/i18n.h"
#include "core/base/process.h"
#include "scoped_environment.h"
#include "test_media.h"  // TempFolder

namespace tovrelle::test {

// Marks translated texts so a test sees that a message went through the
// catalogue, for the life of the object.
class BracketedTranslation {
public:
    BracketedTranslation() {
        set_translation_function([](const std::string& id) { return "[fr] " + id; });
    }
    ~BracketedTranslation() { set_translation_function({}); }
    BracketedTranslation(const BracketedTranslation&) = delete;
    BracketedTranslation& operator=(const BracketedTranslation&) = delete;
};

inline void write_file(const std::filesystem::path& path, const std::string& contents) {
    testing::write_file_bytes(path, contents);
}

inline std::string read_file(const std::filesystem::path& path) { return testing::read_file_bytes(path); }

// Runs a program with its own argument vector and returns its exit code
// (-1 when it could not run).
inline int run_program(const std::vector<std::string>& arguments) {
    try {
        const CapturedRun run =
            run_and_capture(arguments.front(), std::vector<std::string>(arguments.begin() + 1, arguments.end()));
        return run.exit_code.value_or(-1);
    } catch (const ProcessStartError&) {
        return -1;
    }
}

inline void put_u32(std::string& bytes, size_t offset, uint32_t value, bool big_endian) {
    for (int i = 0; i < 4; ++i) {
        const int shift = big_endian ? 24 - 8 * i : 8 * i;
        bytes[offset + i] = static_cast<char>((value >> shift) & 0xFF);
    }
}

// A GNU MO file holding the given (original, translation) pairs, laid out the
// way msgfmt does: header, the two string tables, then the strings.
inline std::string build_mo(std::vector<std::pair<std::string, std::string>> entries, bool big_endian = false) {
    std::sort(entries.begin(), entries.end());
    const size_t count = entries.size();
    const size_t originals = 28;
    const size_t translations = originals + 8 * count;
    std::string bytes(translations + 8 * count, '\0');
    put_u32(bytes, 0, 0x950412de, big_endian);
    put_u32(bytes, 4, 0, big_endian);
    put_u32(bytes, 8, static_cast<uint32_t>(count), big_endian);
    put_u32(bytes, 12, static_cast<uint32_t>(originals), big_endian);
    put_u32(bytes, 16, static_cast<uint32_t>(translations), big_endian);
    put_u32(bytes, 20, 0, big_endian);
    put_u32(bytes, 24, static_cast<uint32_t>(bytes.size()), big_endian);
    const auto append_string = [&](size_t descriptor, const std::string& text) {
        put_u32(bytes, descriptor, static_cast<uint32_t>(text.size()), big_endian);
        put_u32(bytes, descriptor + 4, static_cast<uint32_t>(bytes.size()), big_endian);
        bytes += text;
        bytes += '\0';
    };
    for (size_t i = 0; i < count; ++i) append_string(originals + 8 * i, entries[i].first);
    for (size_t i = 0; i < count; ++i) append_string(translations + 8 * i, entries[i].second);
    return bytes;
}

// Names the system's locale for the life of the object, on every system,
// through the engine's own seam: the OS is asked again afterwards.
class ScopedSystemLocale {
public:
    explicit ScopedSystemLocale(std::string name) {
        set_system_locale_source([name = std::move(name)] { return name; });
    }
    // A locale that cannot be read: asking the OS failed.
    struct Unreadable {};
    explicit ScopedSystemLocale(Unreadable) {
        set_system_locale_source([]() -> std::string { throw std::runtime_error("no locale"); });
    }
    ~ScopedSystemLocale() { set_system_locale_source({}); }
    ScopedSystemLocale(const ScopedSystemLocale&) = delete;
    ScopedSystemLocale& operator=(const ScopedSystemLocale&) = delete;
};

// Sets the locale variables for one test and puts the old values back: what
// the system's locale is on Linux.
class LocaleEnvironment {
public:
    static constexpr const char* VARIABLES[] = {"LC_ALL", "LC_MESSAGES", "LANG"};

    LocaleEnvironment() {
        for (const char* name : VARIABLES) environment_.unset(name);
    }
    LocaleEnvironment(const LocaleEnvironment&) = delete;
    LocaleEnvironment& operator=(const LocaleEnvironment&) = delete;

    void set(const char* name, const std::string& value) { environment_.set(name, value); }

private:
    testing::ScopedEnvironment environment_;
};

// Puts the process back in English with nothing installed, as at start-up.
inline void restore_message_ids() {
    install_language_from("", false, "en", true);
    set_translation_function({});
}

}  // namespace tovrelle::test
