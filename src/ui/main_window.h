#pragma once
// The program's only frame: the media lists, the format choice and every
// flow that starts from them.
#include <wx/frame.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/json.h"

class wxButton;
class wxPanel;
class wxStaticText;
class wxBoxSizer;

namespace tovrelle::ui {

class MainWindow final : public wxFrame {
public:
    MainWindow();

    // The live settings; other windows change them in place and save through here.
    Json settings_store;
    std::filesystem::path config_path;
    std::string current_tab = "audio";
    std::vector<std::string> _tab_order;
    std::vector<std::string> audio_formats_keys;
    std::vector<std::string> video_formats_keys;
    std::vector<std::string> image_formats_keys;
    bool is_converting = false;
    bool stop_requested = false;

    void _save_config();
    void _set_status(const wxString& text);
    void _update_ui_state();

private:
    void _load_config();
    void _build_panels();
    void _apply_accessible_names();
    bool _has_any_media() const;

    wxPanel* main_panel_ = nullptr;
    wxBoxSizer* main_sizer_ = nullptr;
    wxPanel* empty_panel_ = nullptr;
    wxStaticText* empty_message_ = nullptr;
    wxButton* empty_add_files_button_ = nullptr;
    wxButton* empty_presets_button_ = nullptr;
};

}  // namespace tovrelle::ui
