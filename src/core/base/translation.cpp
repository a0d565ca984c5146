// The process-wide translation function and placeholder filling.
#include "core/base/i18n.h"

#include <mutex>

namespace tovrelle {
namespace {

// Written once at start-up before any worker exists, then only read; the
// mutex keeps a late re-installation (tests) from tearing the function.
std::mutex g_translation_mutex;
TranslationFunction g_translation;

}  // namespace

void set_translation_function(TranslationFunction function) {
    std::lock_guard lock(g_translation_mutex);
    g_translation = std::move(function);
}

bool has_translation_function() {
    std::lock_guard lock(g_translation_mutex);
    return static_cast<bool>(g_translation);
}

std::string _translate(const std::string& msgid) {
    TranslationFunction function;
    {
        std::lock_guard lock(g_translation_mutex);
        // Calling a copy after the lock is released keeps a slow translation from blocking other
        // threads, and lets the function call back into this module without deadlocking on the
        // mutex.
        function = g_translation;
    }
    if (!function) return msgid;
    try {
        return function(msgid);
    } catch (...) {
        // A translation function that throws costs only the translation: the caller still gets the
        // untranslated text.
        return msgid;
    }
}

// Works in one pass and never rescans inserted values: "{a}-{b}" with a = "{b}" and b = "1" gives
// "{b}-1". An opening brace without a closing one ends the loop, and the rest is copied as it
// stands.
std::string fill_placeholders(const std::string& text, Placeholders args) {
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t open = text.find('{', pos);
        if (open == std::string::npos) break;
        const size_t close = text.find('}', open + 1);
        if (close == std::string::npos) break;
        out.append(text, pos, open - pos);
        const std::string_view name(text.data() + open + 1, close - open - 1);
        bool filled = false;
        for (const auto& [key, value] : args) {
            if (key == name) {
                out += value;
                filled = true;
                break;
            }
        }
        // An unknown name stays in the text, braces included.
        if (!filled) out.append(text, open, close - open + 1);
        pos = close + 1;
    }
    out.append(text, pos, std::string::npos);
    return out;
}

std::string _translatef(const std::string& msgid, Placeholders args) {
    // Translation comes first because the lookup needs the msgid with its placeholders unfilled.
    return fill_placeholders(_translate(msgid), args);
}

}  // namespace tovrelle
