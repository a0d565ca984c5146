#pragma once
// What each output format and each audio codec is, in one table that the
// catalogue, the labels and summaries, the settings dialog's model, the
// converter's command builders and the tag editor all read. A new format is
// one row here (plus its catalogue texts); the key lists, label tables,
// default records, dialog rows, encoder arguments and cover lists are read
// from the rows.
//
// Format rows are in catalogue order (the order of the format records in the
// settings store); `tab_order` orders the audio formats on their tab.
#include <string>
#include <string_view>
#include <vector>

#include "core/formats/format_settings.h"

namespace tovrelle {

enum class FormatKind { audio, video, image };

// How an audio codec's size or quality is chosen. It decides the settings
// dialog's rows, the encoder arguments and the summary.
enum class RateControl {
    lame_modes,          // CBR, ABR or VBR (MP3's LAME)
    bitrate_or_quality,  // a bitrate in CBR, otherwise a quality (AAC)
    bitrate,             // a bitrate alone
    quality,             // a quality alone (Vorbis)
    lossless,            // a sample depth, no size choice
};

// How the summary names the codec's setting.
enum class SummaryStyle {
    by_rate_mode,  // "CBR 192k", "ABR 256k", "VBR Q2"
    bitrate,       // "Bitrate 160k"; "Opus 160k" with the codec label
    quality,       // "VBR Q6" whatever the rate mode
    lossless,      // "Lossless"
};

// A quality scale of the settings dialog: steps first..last, each shown as
// the prefix and its number (the step is the stored audio_qscale), some with
// a translated note.
struct QualityNote {
    int step;
    const char* note;  // message id
};
struct QualityScale {
    const char* prefix = "";
    int first = 0;
    int last = -1;  // last < first: no scale
    std::vector<QualityNote> notes;
};

// A value chosen by the sample depth ("24" -> "pcm_s24le").
struct DepthValue {
    std::string_view depth;
    std::string_view value;
};

struct AudioCodecFacts {
    std::string_view key;    // "mp3", "opus"...
    std::string_view label;  // message id when label_translated, else shown as written
    bool label_translated = false;
    std::string_view encoder;  // "-c:a" value
    RateControl rate_control = RateControl::bitrate;
    SummaryStyle summary = SummaryStyle::by_rate_mode;
    std::string_view bitrate_fallback = "192k";  // written when the record has no bitrate
    std::string_view quality_fallback = "0";     // written when the record has no audio_qscale
    QualityScale quality_scale = {};
    const char* quality_label = nullptr;  // the quality row's label; null: "Quality (VBR):"
    std::vector<DepthValue> encoder_by_depth = {};       // replaces `encoder` for these depths
    std::vector<DepthValue> sample_format_by_depth = {};  // "-sample_fmt" for these depths
    std::string_view compression_level_fallback = {};   // non-empty: writes -compression_level
    // The rates the encoder takes, ascending; empty: any rate. The dialog
    // offers only these and the loudness filter's output goes back to one.
    std::vector<int> sample_rates = {};
};

// How an image format's encoder is told its setting.
enum class ImageEncoding {
    plain,        // nothing beyond the extension (BMP)
    mjpeg_scale,  // image_quality onto the mjpeg scale (-q:v)
    png_level,    // image_compression as -compression_level
    webp,         // libwebp, lossless or at image_quality
    tiff_scheme,  // image_compression as -compression_algo
};

struct FormatFacts {
    std::string_view key;  // lower-case short name ("mp3", "mkv", "jpeg")
    FormatKind kind;
    std::string_view extension;  // of its output files, without the dot
    std::string_view muxer;      // "-f" value, empty when the extension decides
    const char* label;           // message id, shown in the format list
    const char* extraction_label = nullptr;  // message id on the video tab (audio formats)
    int tab_order = 0;           // place among the audio formats on their tab
    bool lossless = false;       // lossless audio
    bool carries_cover = false;  // the converter can write a cover picture into it
    bool cover_in_editor = false;  // the tag editor offers a cover for it
    // Audio encoder's codec key; empty: a video container chooses it by its
    // settings' audio_codec, an image has none.
    std::string_view audio_codec_key = {};
    // A video container's audio codecs, in offering order; the first is its default.
    std::vector<std::string_view> container_codecs = {};
    ImageEncoding image_encoding = ImageEncoding::plain;
    // The default record; the members it sets are the ones the format uses.
    FormatSettings defaults = {};
};

// Every output format, in catalogue order.
const std::vector<FormatFacts>& all_format_facts();
// The row of `format_key`, or null for a key outside the catalogue.
const FormatFacts* find_format_facts(std::string_view format_key);
// Every audio codec the encoder arguments know.
const std::vector<AudioCodecFacts>& all_audio_codec_facts();
// The row of `codec_key`, or null for a codec outside the table.
const AudioCodecFacts* find_audio_codec_facts(std::string_view codec_key);
// The keys of one kind, in catalogue order.
std::vector<std::string> format_keys_of_kind(FormatKind kind);
// The audio formats in their tab order.
std::vector<std::string> audio_tab_format_keys();
bool is_format_of_kind(std::string_view format_key, FormatKind kind);
// Every key, in catalogue order.
std::vector<std::string> all_format_keys();
std::vector<std::string> lossless_audio_format_keys();
// The extension of a format's files ("jpg" for "jpeg"); the key itself outside the catalogue.
std::string output_extension_of(std::string_view format_key);
// The codec key an audio format's encoder is chosen by ("aac" for "m4b"); the
// key itself for a video container or a key outside the catalogue.
std::string audio_codec_key_of(std::string_view format_key);
// A video container's default audio codec; "aac" outside the table ("mov").
std::string default_container_audio_codec(std::string_view format_key);

}  // namespace tovrelle
