#pragma once
// The main window's commands in one table: the menus, their accelerators,
// the keys the frame handles itself and the enable rules are all read from
// it, so a command cannot be enabled in one place and refused in another.
#include <cctype>
#include <string>
#include <vector>

#include "core/base/i18n.h"

namespace tovrelle::ui {

enum class MainCommand {
    add_files,
    add_folder,
    exit,
    paste_files,
    select_all,
    clear_list,
    remove_selected,
    preferences,
    documentation,
    github,
    download_companion,
    check_updates,
    contact_support,
    about,
};

enum class MainMenu { file, edit, help };

enum class EnableRule {
    always,
    idle_with_media,  // only with something listed and no run going on
    unavailable,      // shown in its place, but its dialog does not exist yet
};

struct CommandSpec {
    MainCommand id;
    MainMenu menu;
    const char* label;        // msgid, with its mnemonic
    const char* accelerator;  // as the menu shows it, or ""
    EnableRule rule;
    bool separator_before = false;
    // The frame's key hook runs it from anywhere in the window, except in a
    // text entry, which keeps the key for itself.
    bool frame_key = false;
};

// In menu order.
inline const std::vector<CommandSpec>& main_commands() {
    static const std::vector<CommandSpec> table = {
        {MainCommand::add_files, MainMenu::file, N_("&Add Files..."), "Ctrl+O", EnableRule::always},
        {MainCommand::add_folder, MainMenu::file, N_("Add &Folder..."), "", EnableRule::always},
        {MainCommand::exit, MainMenu::file, N_("E&xit"), "Alt+F4", EnableRule::always, true},
        {MainCommand::paste_files, MainMenu::edit, N_("&Paste Files"), "Ctrl+V", EnableRule::always, false, true},
        {MainCommand::select_all, MainMenu::edit, N_("Select &All"), "Ctrl+A", EnableRule::idle_with_media, false,
         true},
        {MainCommand::clear_list, MainMenu::edit, N_("&Clear List"), "Alt+C", EnableRule::idle_with_media, true},
        {MainCommand::remove_selected, MainMenu::edit, N_("Remove &Selected"), "Del", EnableRule::idle_with_media},
        {MainCommand::preferences, MainMenu::edit, N_("Preferences"), "Ctrl+,", EnableRule::always, true},
        {MainCommand::documentation, MainMenu::help, N_("&Documentation..."), "", EnableRule::always},
        {MainCommand::github, MainMenu::help, N_("View on &GitHub..."), "", EnableRule::always},
        {MainCommand::download_companion, MainMenu::help, N_("Download Media (&Brookvane)..."), "",
         EnableRule::always},
        {MainCommand::check_updates, MainMenu::help, N_("Check for &Updates..."), "", EnableRule::always, true},
        {MainCommand::contact_support, MainMenu::help, N_("Contact &Support..."), "", EnableRule::always, true},
        {MainCommand::about, MainMenu::help, N_("&About"), "", EnableRule::always, true},
    };
    return table;
}

struct CommandContext {
    bool busy = false;       // a run is going on
    bool has_media = false;  // any list holds an item
};

inline bool command_enabled(EnableRule rule, const CommandContext& context) {
    switch (rule) {
        case EnableRule::always: return true;
        case EnableRule::idle_with_media: return !context.busy && context.has_media;
        case EnableRule::unavailable: return false;
    }
    return false;
}

// The frame-key command a key press names ("Ctrl+V": V, v, or the control
// character ^V that some toolkits report), or nullptr.
inline const CommandSpec* frame_key_command(int key_code, bool ctrl, bool alt, bool shift) {
    if (!ctrl || alt || shift) return nullptr;
    for (const auto& command : main_commands()) {
        if (!command.frame_key) continue;
        const std::string accelerator = command.accelerator;
        if (accelerator.size() != 6 || accelerator.compare(0, 5, "Ctrl+") != 0) continue;
        const int letter = std::toupper(static_cast<unsigned char>(accelerator[5]));
        if (key_code == letter || key_code == std::tolower(letter) || key_code == letter - 'A' + 1) return &command;
    }
    return nullptr;
}

}  // namespace tovrelle::ui
