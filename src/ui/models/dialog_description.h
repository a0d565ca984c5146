#pragma once
// What a screen reader reads after a dialog's title and role. Every dialog
// is announced the same way: its title (what a sighted user sees first) is
// its name; the kind of window it is, and the texts at its top that the
// focus never reaches, follow as its description.
#include <string>
#include <vector>

namespace tovrelle::ui {

// `kind` is left out where the title already says it ("Update Available"
// is both); empty parts are dropped; each part is ended as a sentence, so a
// screen reader pauses between them, except a label ending with a colon,
// which runs on into its value ("Current version: 1.0.0").
inline std::string dialog_description(const std::string& title, const std::string& kind,
                                      const std::vector<std::string>& intro = {}) {
    std::vector<std::string> parts;
    if (!kind.empty() && kind != title) parts.push_back(kind);
    for (const auto& text : intro)
        if (!text.empty()) parts.push_back(text);
    std::string description;
    for (const auto& part : parts) {
        if (!description.empty()) {
            const char last = description.back();
            if (last != '.' && last != '!' && last != '?' && last != ':') description += '.';
            description += ' ';
        }
        description += part;
    }
    return description;
}

}  // namespace tovrelle::ui
