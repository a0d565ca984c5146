// The audio section, and the video section of the video containers.
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "core/formats/formatting.h"
#include "ui/widgets/accessibility.h"
#include "ui/dialogs/settings_dialog.h"
#include "ui/widgets/text.h"

namespace tovrelle::ui {
namespace {

// Turns a drop-down's value back into a number. Empty text, which selected_value returns without a
// selection, gives nullopt, and so does text that std::stoi rejects by throwing: no leading
// number, or one that does not fit an int. "23" gives 23.
std::optional<int> as_number(const std::string& value) {
    if (value.empty()) return std::nullopt;
    try {
        return std::stoi(value);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Two columns, label and control, 10 pixels apart both ways. Column 1 alone may grow, so a wider
// dialog gives its extra room to the drop-downs while the labels keep their width.
wxFlexGridSizer* options_grid() {
    auto* grid = new wxFlexGridSizer(2, 10, 10);
    grid->AddGrowableCol(1);
    return grid;
}

// A static box whose frame is decoration only, not a stop for Tab.
wxStaticBoxSizer* section(wxWindow* parent, const wxString& title) {
    // The box is the parent of the section's controls: callers fetch it with GetStaticBox() and
    // create their children on it, not on the dialog.
    auto* box = new wxStaticBox(parent, wxID_ANY, title);
    box->DisableFocusFromKeyboard();
    // Named by its own title, so that no neighbouring text is taken for it.
    set_accessible_name(box, title);
    return new wxStaticBoxSizer(box, wxVERTICAL);
}

// Takes references to the pointers so that the audio and the video section can each have their own
// pair of members filled by the same code.
void add_mode_row(wxStaticBoxSizer* box_sizer, wxRadioButton*& convert, wxRadioButton*& copy) {
    wxStaticBox* box = box_sizer->GetStaticBox();
    // wxRB_GROUP opens a new group, and the copy button created right after joins it. The order of
    // creation is what makes the two exclude each other.
    convert = new wxRadioButton(box, wxID_ANY, tr("Re-encode (Recommended)"), wxDefaultPosition, wxDefaultSize,
                                wxRB_GROUP);
    copy = new wxRadioButton(box, wxID_ANY, tr("Copy Stream (Advanced)"));
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(convert, 0, wxRIGHT, 15);
    row->Add(copy);
    box_sizer->Add(row, 0, wxALL, 5);
}

}  // namespace

// Creates the audio controls without values; _load_audio_video fills them and
// _name_audio_video_controls names them, so both need this to have run. Which rows the user sees
// is settled later by _apply_visibility.
void SettingsDialog::_build_audio_section(wxSizer* dialog_sizer) {
    wxStaticBoxSizer* box_sizer = section(this, tr("Audio Settings"));
    wxStaticBox* box = box_sizer->GetStaticBox();
    add_mode_row(box_sizer, audio_convert_, audio_copy_);

    copy_note_ = new wxStaticText(box, wxID_ANY,
                                  tr("Keep original quality and speed up conversion.\nWarning: The output format "
                                     "must support the source codec."));
    copy_note_->SetForegroundColour(wxColour(100, 100, 100));
    box_sizer->Add(copy_note_, 0, wxLEFT | wxRIGHT | wxBOTTOM, 5);

    // The options have a panel of their own so that one Enable call greys them all, while the
    // radio buttons outside it stay usable for switching back.
    audio_panel_ = new wxPanel(box);
    wxFlexGridSizer* grid = options_grid();
    // Only a video container lets the user pick the audio codec. For other formats the row's
    // pointers stay null, which is why the code that fills, shows or reads the row tests exists()
    // first.
    if (is_video_container_format_key(format_key_)) codec_row_ = ChoiceRow::add_to(audio_panel_, grid, tr("Audio Codec:"));
    sample_rate_row_ = ChoiceRow::add_to(audio_panel_, grid, tr("Sample Rate:"));
    channels_row_ = ChoiceRow::add_to(audio_panel_, grid, tr("Channels:"));
    rate_mode_row_ = ChoiceRow::add_to(audio_panel_, grid, tr("Rate Mode:"));
    bitrate_row_ = ChoiceRow::add_to(audio_panel_, grid, tr("Bitrate:"));
    // Labelled "Quality (VBR):" or "Quality (OGG):" by the codec, once loaded.
    quality_row_ = ChoiceRow::add_to(audio_panel_, grid, wxString());
    bit_depth_row_ = ChoiceRow::add_to(audio_panel_, grid, tr("Bit Depth:"));
    compression_row_ = ChoiceRow::add_to(audio_panel_, grid, tr("Compression Level:"));
    normalize_ = new wxCheckBox(audio_panel_, wxID_ANY, tr("Normalize for streaming (-16 LUFS)"));

    auto* panel_sizer = new wxBoxSizer(wxVERTICAL);
    panel_sizer->Add(grid, 0, wxEXPAND);
    panel_sizer->Add(normalize_, 0, wxTOP, 12);
    audio_panel_->SetSizer(panel_sizer);
    box_sizer->Add(audio_panel_, 0, wxEXPAND | wxALL, 5);
    dialog_sizer->Add(box_sizer, 0, wxEXPAND | wxALL, 10);

    for (wxRadioButton* mode : {audio_convert_, audio_copy_}) {
        mode->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { _on_audio_mode_changed(); });
    }
    if (codec_row_.exists()) codec_row_.control->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { _on_audio_codec_changed(); });
    // Another rate mode can change which rows apply, so visibility is worked out again. The
    // drop-down is passed along to get the focus back if the hiding and showing of rows takes it
    // away.
    rate_mode_row_.control->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { _apply_visibility(rate_mode_row_.control); });
    // A change in these rows affects no other row, so refreshing the accessible names is enough
    // and no layout is needed.
    for (ChoiceRow* row : {&sample_rate_row_, &channels_row_, &bitrate_row_, &quality_row_, &bit_depth_row_,
                           &compression_row_}) {
        row->control->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { _rename_choices(); });
    }
    normalize_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { _rename_choices(); });
}

// Creates the video controls in the same pattern as the audio section: mode buttons outside,
// options in a panel that is greyed as a whole.
void SettingsDialog::_build_video_section(wxSizer* dialog_sizer) {
    wxStaticBoxSizer* box_sizer = section(this, tr("Video Settings"));
    add_mode_row(box_sizer, video_convert_, video_copy_);

    video_panel_ = new wxPanel(box_sizer->GetStaticBox());
    wxFlexGridSizer* grid = options_grid();
    preset_row_ = ChoiceRow::add_to(video_panel_, grid, tr("Video Preset:"));
    crf_row_ = ChoiceRow::add_to(video_panel_, grid, tr("Quality (CRF):"));
    encoder_row_ = ChoiceRow::add_to(video_panel_, grid, tr("Encoder Preset:"));
    profile_row_ = ChoiceRow::add_to(video_panel_, grid, tr("H.264 Profile:"));
    pixel_format_row_ = ChoiceRow::add_to(video_panel_, grid, tr("Pixel Format:"));
    video_panel_->SetSizer(grid);
    box_sizer->Add(video_panel_, 0, wxEXPAND | wxALL, 5);
    dialog_sizer->Add(box_sizer, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);

    for (wxRadioButton* mode : {video_convert_, video_copy_}) {
        // The mode only decides whether the options are enabled. Passing nullptr leaves the focus
        // on the radio button.
        mode->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { _apply_visibility(nullptr); });
    }
    preset_row_.control->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { _on_video_preset_changed(); });
    // The link between preset and details runs both ways: choosing a preset rewrites these four
    // rows, and changing one of the four works out again which preset entry to select.
    for (ChoiceRow* row : {&crf_row_, &encoder_row_, &profile_row_, &pixel_format_row_}) {
        row->control->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { _on_advanced_video_changed(); });
    }
}

// Needs the controls to exist already, since it reads the copy note's label to describe the copy
// button.
void SettingsDialog::_name_audio_video_controls() {
    _name(audio_panel_, tr("Audio settings panel"), tr("Use Tab to navigate audio options."));
    _name(audio_convert_, tr("Audio mode re-encode"), tr("Re-encode audio with detailed settings."));
    _name(audio_copy_, tr("Audio mode copy stream"), tr("Copy source audio without re-encoding."));
    // The note under the radio buttons is only text; the screen reader gets it
    // from the copy button itself.
    set_accessible_description(audio_copy_, copy_note_->GetLabel());
    _name(copy_note_, tr("Copy mode warning"));
    _name(codec_row_.control, tr("Audio Codec"), tr("Choose the audio codec used for the container output."));
    _name(sample_rate_row_.control, tr("Sample Rate"), tr("Target sample rate."));
    _name(channels_row_.control, tr("Channels"), tr("Target channel layout."));
    _name(rate_mode_row_.control, tr("Rate Mode"), tr("Choose CBR, ABR (MP3 only) or VBR mode."));
    _name(bitrate_row_.control, tr("Bitrate"), tr("Bitrate used in CBR mode (target average in ABR)."));
    _name(quality_row_.control, tr("Quality"), tr("Quality scale used in VBR mode."));
    _name(bit_depth_row_.control, tr("Bit Depth"), tr("Bit depth for lossless formats."));
    _name(compression_row_.control, tr("Compression"), tr("Compression level for FLAC."));
    _name(normalize_, tr("Normalize for streaming"), tr("Apply streaming loudness normalization at -16 LUFS."));
    // The same test guards the video controls in _load_audio_video and _apply_visibility. The
    // three have to agree, because the video members start as null and are only set by
    // _build_video_section.
    if (layout_ != SettingsLayout::audio_and_video) return;
    _name(video_panel_, tr("Video settings panel"));
    _name(video_convert_, tr("Video mode re-encode"));
    _name(video_copy_, tr("Video mode copy stream"));
    _name(preset_row_.control, tr("Video Preset"));
    _name(crf_row_.control, tr("Video quality CRF"), tr("Lower CRF means better quality and bigger file."));
    _name(encoder_row_.control, tr("Encoder Preset"), tr("Choose the x264 speed preset used for encoding."));
    _name(profile_row_.control, tr("H.264 Profile"), tr("Choose the H.264 profile used for compatible outputs."));
    _name(pixel_format_row_.control, tr("Pixel Format"), tr("Choose the output pixel format."));
}

// Puts the saved settings into the controls. The order matters: the rows are filled first, because
// the preset and the visibility are both worked out from what the controls hold, not from the
// record.
void SettingsDialog::_load_audio_video() {
    const AudioChoices audio = load_audio_choices(format_key_, settings_);
    (audio.copy ? audio_copy_ : audio_convert_)->SetValue(true);
    if (codec_row_.exists()) codec_row_.fill(audio_codec_choices(format_key_), audio.codec);
    _fill_audio_rows(audio);
    if (layout_ == SettingsLayout::audio_and_video) {
        const VideoChoices video = load_video_choices(format_key_, settings_);
        (video.copy ? video_copy_ : video_convert_)->SetValue(true);
        _fill_video_rows(video);
        _synchronise_video_preset();
    }
    _apply_visibility(nullptr);
    // Deferred until the pending events are handled, so the focus is not set in the middle of
    // loading.
    CallAfter([this] { _focus_first_audio_control(); });
}

// Refills every audio row except the codec's own. Sample rates, rate modes and qualities depend on
// the active codec, so their entries are built for it; the other lists are the same for each
// codec.
void SettingsDialog::_fill_audio_rows(const AudioChoices& audio) {
    const std::string codec = active_audio_codec(format_key_, audio.codec);
    sample_rate_row_.fill(sample_rate_choices(codec), audio.sample_rate);
    channels_row_.fill(channel_choices(), audio.channels);
    rate_mode_row_.fill(rate_mode_choices(codec), audio.rate_mode);
    bitrate_row_.fill(bitrate_choices(), audio.bitrate);
    // A missing quality is passed as empty text, the form as_number turns back into nullopt when
    // the row is read without a selection.
    quality_row_.fill(quality_choices(codec), audio.quality ? std::to_string(*audio.quality) : std::string());
    bit_depth_row_.fill(bit_depth_choices(), audio.bit_depth);
    compression_row_.fill(flac_compression_choices(), std::to_string(audio.flac_compression));
    normalize_->SetValue(audio.normalize);
}

// Leaves the preset row alone, so a caller has to follow with _synchronise_video_preset or the
// preset shown may no longer fit the values.
void SettingsDialog::_fill_video_rows(const VideoChoices& video) {
    // Without a stored CRF a null Json goes in, and build_crf_list settles both the entries and
    // the one to select.
    const CrfList crf = build_crf_list(video.crf ? Json(*video.crf) : Json(), format_key_);
    crf_row_.fill(crf.choices, std::to_string(crf.selected));
    encoder_row_.fill(encoder_preset_choices(), video.encoder_preset);
    profile_row_.fill(video_profile_choices(), video.profile);
    pixel_format_row_.fill(pixel_format_choices(), video.pixel_format);
}

// The reverse of _fill_audio_rows: reads the current state of the controls, hidden and disabled
// rows included, so a value survives while its row is out of sight.
AudioChoices SettingsDialog::_audio_choices() const {
    AudioChoices audio;
    audio.copy = audio_copy_->GetValue();
    // Without a codec row the codec keeps the default of AudioChoices.
    if (codec_row_.exists()) audio.codec = codec_row_.selected_value();
    audio.sample_rate = sample_rate_row_.selected_value();
    audio.channels = channels_row_.selected_value();
    audio.rate_mode = rate_mode_row_.selected_value();
    audio.bitrate = bitrate_row_.selected_value();
    audio.quality = as_number(quality_row_.selected_value());
    audio.bit_depth = bit_depth_row_.selected_value();
    // With no entry selected as_number gives nullopt and value_or puts back the default already in
    // the struct; a selected "5" gives 5.
    audio.flac_compression = as_number(compression_row_.selected_value()).value_or(audio.flac_compression);
    audio.normalize = normalize_->GetValue();
    return audio;
}

// The preset is not read here because it is derived from these values. Call this only when the
// video section exists, as the pointers are used unchecked.
VideoChoices SettingsDialog::_video_choices() const {
    VideoChoices video;
    video.copy = video_copy_->GetValue();
    video.crf = as_number(crf_row_.selected_value());
    video.encoder_preset = encoder_row_.selected_value();
    video.profile = profile_row_.selected_value();
    video.pixel_format = pixel_format_row_.selected_value();
    return video;
}

// Brings rows, labels, names and layout in line with the current choices. It reads those choices
// from the controls, so fill the rows before calling it. `keep_focus` is the control the user is
// working in, or null to leave the focus alone.
void SettingsDialog::_apply_visibility(wxWindow* keep_focus) {
    const AudioRows rows = decide_audio_rows(format_key_, _audio_choices());
    audio_panel_->Enable(rows.options_enabled);
    copy_note_->Show(rows.copy_note_shown);
    if (codec_row_.exists()) codec_row_.show(rows.codec);
    rate_mode_row_.show(rows.rate_mode);
    bitrate_row_.show(rows.bitrate);
    quality_row_.show(rows.quality);
    // The label's text depends on the codec and is set before Layout, so that the column is
    // measured with the new text.
    quality_row_.label->SetLabel(wxString::FromUTF8(rows.quality_label));
    bit_depth_row_.show(rows.bit_depth);
    compression_row_.show(rows.compression);
    normalize_->Enable(rows.normalize_enabled);
    if (layout_ == SettingsLayout::audio_and_video) {
        video_panel_->Enable(decide_video_controls(_video_choices()).options_enabled);
        _apply_profile_availability();
    }
    _rename_choices();
    audio_panel_->Layout();
    // Null for formats without a video section.
    if (video_panel_) video_panel_->Layout();
    Layout();

    // Hiding rows can take the focus away from the drop-down the user is on.
    if (keep_focus && keep_focus->IsShown() && keep_focus->IsEnabled() && FindFocus() != keep_focus) {
        // Runs after the current event, when GTK has finished its own focus changes. The call is
        // queued on this dialog and goes away with it, so the control's pointer is not used after
        // the dialog is destroyed.
        CallAfter([keep_focus] { keep_focus->SetFocus(); });
    }
}

// Kept apart from _apply_visibility so that a changed video value can update this one row without
// showing, hiding or laying out anything.
void SettingsDialog::_apply_profile_availability() {
    profile_row_.enable(decide_video_controls(_video_choices()).profile_enabled);
}

// Derives the preset from the values now in the other video rows and replaces both the entries and
// the selection. Those rows must be filled first.
void SettingsDialog::_synchronise_video_preset() {
    const PresetList presets = synchronise_video_preset(format_key_, _video_choices());
    preset_row_.fill(presets.choices, presets.selected);
}

void SettingsDialog::_focus_first_audio_control() {
    const auto first = first_focusable_audio_control(decide_audio_rows(format_key_, _audio_choices()));
    if (!first) return;  // copy mode: the focus stays where it is
    // Stays null if the chosen control was not built, as the codec row is not for plain audio
    // formats; the test at the end then leaves the focus alone.
    wxWindow* target = nullptr;
    switch (*first) {
        case AudioControl::codec: target = codec_row_.control; break;
        case AudioControl::sample_rate: target = sample_rate_row_.control; break;
        case AudioControl::channels: target = channels_row_.control; break;
        case AudioControl::rate_mode: target = rate_mode_row_.control; break;
        case AudioControl::bitrate: target = bitrate_row_.control; break;
        case AudioControl::quality: target = quality_row_.control; break;
        case AudioControl::bit_depth: target = bit_depth_row_.control; break;
        case AudioControl::compression: target = compression_row_.control; break;
        case AudioControl::normalize: target = normalize_; break;
    }
    if (target) target->SetFocus();
}

void SettingsDialog::_on_audio_mode_changed() {
    // The focus stays on the radio button the user moved to. The copy-mode
    // warning is read with the copy button, whose description it is.
    _apply_visibility(nullptr);
}

// At this point the codec row already holds the new codec while the other rows still hold values
// picked under the old one. switch_audio_codec gets that mix and the saved settings, and returns
// the values to show.
void SettingsDialog::_on_audio_codec_changed() {
    const AudioChoices switched =
        switch_audio_codec(format_key_, _audio_choices(), codec_row_.selected_value(), settings_);
    const std::string codec = active_audio_codec(format_key_, switched.codec);
    // Only the three lists built for a codec are refilled. Channels, bitrate, bit depth and
    // compression have fixed lists and keep their selection.
    quality_row_.fill(quality_choices(codec), switched.quality ? std::to_string(*switched.quality) : std::string());
    rate_mode_row_.fill(rate_mode_choices(codec), switched.rate_mode);
    sample_rate_row_.fill(sample_rate_choices(codec), switched.sample_rate);
    _apply_visibility(codec_row_.control);
}

// Writes the chosen preset's values into the other video rows. The custom entry stands for no
// values of its own, so picking it leaves the rows as they are.
void SettingsDialog::_on_video_preset_changed() {
    const std::string preset = preset_row_.selected_value();
    if (preset != CUSTOM_CHOICE_VALUE) {
        _fill_video_rows(apply_video_preset(_video_choices(), preset));
        // Reads the rows just filled, so the preset shown is the one that matches them; the
        // profile's availability is worked out from the same new values.
        _synchronise_video_preset();
        _apply_profile_availability();
    }
    // Needed for the custom entry too, since the preset drop-down itself has changed.
    _rename_choices();
    // The user goes on from the drop-down they changed, wherever GTK put the focus.
    wxChoice* preset_control = preset_row_.control;
    if (FindFocus() != preset_control) CallAfter([preset_control] { preset_control->SetFocus(); });
}

// Serves the four detail rows. The preset is worked out before the names are refreshed, because
// its drop-down may now show another entry.
void SettingsDialog::_on_advanced_video_changed() {
    _synchronise_video_preset();
    _apply_profile_availability();
    _rename_choices();
}

}  // namespace tovrelle::ui
