#pragma once
// What the format settings dialog shows and returns, decided without a
// window: its choice tables, which rows apply to a codec and mode, the CRF
// list, the video preset that the advanced values match, the first values
// taken from a record and the record returned after OK. The window only
// puts these decisions on screen, so they can be checked as tables.
//
// Texts of the choices are translated when a table is built (call after the
// interface language is installed); values are what the record stores.
#include <optional>
#include <string>
#include <vector>

#include "core/base/json.h"
#include "core/formats/format_settings.h"

namespace tovrelle {

// One drop-down entry: the value stored in the record and the text shown.
struct DialogChoice {
    std::string value;
    std::string text;
    bool operator==(const DialogChoice&) const = default;
};
using DialogChoices = std::vector<DialogChoice>;

// Position of the entry holding `value`.
std::optional<size_t> find_choice(const DialogChoices& choices, const std::string& value);

// ---- Choice tables ------------------------------------------------------------

DialogChoices sample_rate_choices();
// The entries whose rate the codec's encoder takes ("Original" always).
DialogChoices sample_rate_choices(const std::string& codec);
DialogChoices channel_choices();
// Three modes for "mp3" (ABR is a LAME feature), CBR and VBR for every other codec.
DialogChoices rate_mode_choices(const std::string& codec);
DialogChoices bitrate_choices();
// The values are audio_qscale numbers as text; empty for codecs without a quality scale.
DialogChoices quality_choices(const std::string& codec);
DialogChoices bit_depth_choices();
DialogChoices flac_compression_choices();
// The codecs the container accepts, with their codec labels; empty for other formats.
DialogChoices audio_codec_choices(const std::string& format_key);
// The five quality profiles, followed by "Custom" when asked for.
DialogChoices video_preset_choices(bool with_custom);
DialogChoices encoder_preset_choices();
DialogChoices video_profile_choices();
DialogChoices pixel_format_choices();
DialogChoices tiff_compression_choices();
DialogChoices image_resize_choices();

inline constexpr const char* CUSTOM_CHOICE_VALUE = "custom";

// ---- Layout ---------------------------------------------------------------------

enum class SettingsLayout { audio, audio_and_video, image };

// The video section exists only for a video container whose input has video.
SettingsLayout settings_layout(const std::string& format_key, bool input_has_video);

// The codec whose options apply: the chosen one inside a container, AAC for
// "m4b", otherwise the format itself.
std::string active_audio_codec(const std::string& format_key, const std::string& chosen_codec);

// ---- Values held by the controls --------------------------------------------------

// An empty text or an empty optional stands for a control without a selection.
struct AudioChoices {
    bool copy = false;
    std::string codec;  // containers only
    std::string sample_rate;
    std::string channels;
    std::string rate_mode;
    std::string bitrate;
    std::optional<int> quality;  // the audio_qscale of the selected quality entry
    std::string bit_depth;
    int flac_compression = 5;
    bool normalize = false;
    bool operator==(const AudioChoices&) const = default;
};

struct VideoChoices {
    bool copy = false;
    std::optional<int> crf;
    std::string encoder_preset;
    std::string profile;
    std::string pixel_format;
    bool operator==(const VideoChoices&) const = default;
};

enum class ImageControl { quality, lossless, png_compression, tiff_compression, resize };
// The image format's controls, in the order they are laid out ("bmp": Resize alone).
std::vector<ImageControl> image_controls(const std::string& format_key);

// Only the controls the image format has carry a value.
struct ImageChoices {
    std::optional<int> quality;
    std::optional<bool> lossless;
    std::optional<int> png_compression;
    std::string tiff_compression;
    std::string resize;
    bool operator==(const ImageChoices&) const = default;
};

// ---- Loading a record -----------------------------------------------------------------

AudioChoices load_audio_choices(const std::string& format_key, const Json& record);
// The stored CRF may be outside the nine named values: see build_crf_list.
VideoChoices load_video_choices(const std::string& format_key, const Json& record);
ImageChoices load_image_choices(const std::string& format_key, const Json& record);

// The quality value selected for `codec` from the record's audio_qscale
// (absent counts as 0), clamped to the codec's scale; nullopt for codecs
// without one.
std::optional<int> quality_for_codec(const std::string& codec, const Json& record);
std::optional<int> quality_for_codec(const std::string& codec, const FormatSettings& record);

// ---- Which rows apply -------------------------------------------------------------------

struct AudioRows {
    bool options_enabled = true;  // the whole options panel
    bool copy_note_shown = false;
    bool codec = false;
    bool rate_mode = false;
    bool bitrate = false;
    bool quality = false;
    bool bit_depth = false;
    bool compression = false;
    bool normalize_enabled = true;
    std::string quality_label;  // the quality row's label, translated
    bool operator==(const AudioRows&) const = default;
};
// Sample Rate and Channels are always shown.
AudioRows decide_audio_rows(const std::string& format_key, const AudioChoices& choices);

enum class AudioControl {
    codec, sample_rate, channels, rate_mode, bitrate, quality, bit_depth, compression, normalize
};
// The first shown and enabled audio control, in row order; none in copy mode.
std::optional<AudioControl> first_focusable_audio_control(const AudioRows& rows);

struct VideoControls {
    bool options_enabled = true;
    bool profile_enabled = true;
    bool operator==(const VideoControls&) const = default;
};
// H.264 profiles cannot describe 4:4:4 output, so the profile is off for it.
VideoControls decide_video_controls(const VideoChoices& choices);

// ---- Audio codec switch -------------------------------------------------------------------

// The new codec's quality comes from the record passed in; the rate mode is
// kept when the new codec offers it, otherwise the first mode is taken; so
// is the sample rate.
AudioChoices switch_audio_codec(const std::string& format_key, const AudioChoices& current,
                                const std::string& new_codec, const Json& record);

// ---- CRF list and video presets ------------------------------------------------------------

int default_video_crf(const std::string& format_key);

struct CrfList {
    DialogChoices choices;  // values are the CRF numbers as text
    int selected = 0;
    bool operator==(const CrfList&) const = default;
};
// The nine named values, plus one "Custom" entry in order when the requested
// value (a whole number 0..51, else the format's default) is not one of them.
CrfList build_crf_list(const Json& requested, const std::string& format_key);

// The first quality profile whose four values equal the controls' values (a
// control without a selection counts as the format's default), or nullopt.
std::optional<std::string> matching_video_preset(const std::string& format_key,
                                                 const VideoChoices& choices);

struct PresetList {
    DialogChoices choices;
    std::string selected;
    bool operator==(const PresetList&) const = default;
};
// The five profiles with the matching one selected, or the five plus "Custom" selected.
PresetList synchronise_video_preset(const std::string& format_key, const VideoChoices& choices);

// The profile's four values written into the choices; "Custom" (or an unknown
// key) leaves them as they are.
VideoChoices apply_video_preset(const VideoChoices& current, const std::string& preset_key);

// ---- The record returned after OK -------------------------------------------------------------

// A copy of the record passed in with every audio key set (hidden rows
// included), the video keys when the video section exists, and the summary.
Json build_settings_result(const std::string& format_key, const Json& record, const AudioChoices& audio,
                           const std::optional<VideoChoices>& video);
// A copy of the record passed in with the image controls' values and the image summary.
Json build_image_settings_result(const std::string& format_key, const Json& record,
                                 const ImageChoices& image);

}  // namespace tovrelle
