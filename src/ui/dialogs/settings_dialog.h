#pragma once
// The format settings dialog: edits one output format's settings record from
// the keyboard. What it shows and returns is decided by
// core/settings_dialog_model.h; this window only puts it on screen, names
// every control for the screen reader and follows the user's changes.
#include <wx/dialog.h>

#include <string>
#include <vector>

#include "core/base/json.h"
#include "ui/models/settings_dialog_model.h"

class wxCheckBox;
class wxChoice;
class wxFlexGridSizer;
class wxPanel;
class wxRadioButton;
class wxSizer;
class wxSpinCtrl;
class wxStaticText;

namespace tovrelle::ui {

// A label and its drop-down, with the entries currently behind the drop-down.
struct ChoiceRow {
    wxStaticText* label = nullptr;
    wxChoice* control = nullptr;
    DialogChoices choices;

    static ChoiceRow add_to(wxWindow* parent, wxFlexGridSizer* grid, const wxString& label_text);
    // Refills the drop-down and selects the entry holding the value (none when absent).
    void fill(DialogChoices entries, const std::string& selected);
    std::string selected_value() const;  // "" without a selection
    void show(bool shown);
    void enable(bool enabled);
    bool exists() const { return control != nullptr; }
};

class SettingsDialog final : public wxDialog {
public:
    // `title_label` is the format's label; `settings` may be empty and is
    // never changed; `has_video` says the input has video, which gives a
    // video container its video section.
    SettingsDialog(wxWindow* parent, const wxString& title_label, bool has_video, const Json& settings,
                   const std::string& format_key);

    // The edited record, built from the controls; call after OK.
    Json get_settings() const;

private:
    struct NamedControl {
        wxWindow* window;
        wxString name;
        bool renamed_after_changes;  // drop-downs and check boxes
    };

    // building (settings_dialog.cpp)
    void _build_buttons(wxSizer* dialog_sizer);
    void _name(wxWindow* window, const wxString& name, const wxString& tooltip = {});
    void _rename_choices();

    // audio and video sections (settings_dialog_audio.cpp)
    void _build_audio_section(wxSizer* dialog_sizer);
    void _build_video_section(wxSizer* dialog_sizer);
    void _name_audio_video_controls();
    void _load_audio_video();
    void _fill_audio_rows(const AudioChoices& audio);
    void _fill_video_rows(const VideoChoices& video);
    AudioChoices _audio_choices() const;
    VideoChoices _video_choices() const;
    void _apply_visibility(wxWindow* keep_focus);
    void _apply_profile_availability();
    void _synchronise_video_preset();
    void _focus_first_audio_control();
    void _on_audio_mode_changed();
    void _on_audio_codec_changed();
    void _on_video_preset_changed();
    void _on_advanced_video_changed();

    // image section (settings_dialog_image.cpp)
    void _build_image_section(wxSizer* dialog_sizer);
    ImageChoices _image_choices() const;

    const std::string format_key_;
    const Json settings_;
    const SettingsLayout layout_;
    std::vector<NamedControl> named_controls_;

    // audio
    wxPanel* audio_panel_ = nullptr;
    wxRadioButton* audio_convert_ = nullptr;
    wxRadioButton* audio_copy_ = nullptr;
    wxStaticText* copy_note_ = nullptr;
    ChoiceRow codec_row_, sample_rate_row_, channels_row_, rate_mode_row_, bitrate_row_, quality_row_,
        bit_depth_row_, compression_row_;
    wxCheckBox* normalize_ = nullptr;

    // video
    wxPanel* video_panel_ = nullptr;
    wxRadioButton* video_convert_ = nullptr;
    wxRadioButton* video_copy_ = nullptr;
    ChoiceRow preset_row_, crf_row_, encoder_row_, profile_row_, pixel_format_row_;

    // image
    wxPanel* image_panel_ = nullptr;
    wxSpinCtrl* image_quality_ = nullptr;
    wxCheckBox* image_lossless_ = nullptr;
    wxSpinCtrl* png_compression_ = nullptr;
    ChoiceRow tiff_compression_row_, resize_row_;
};

}  // namespace tovrelle::ui
