/*
 * Converts format settings between their typed form and JSON, by way of the words of each enum and
 * a table of members. read_format_settings sends each stored key to its table entry, notes the key
 * order in member_order, and puts into extra whatever the typed members would not write back
 * identically. format_settings_json then chooses, key by key, between the stored and the typed
 * form. Both directions use the same table entries, so a member's read, write and comparison must
 * agree.
 */
#include "core/formats/format_settings.h"

#include <type_traits>

#include "core/base/text_utils.h"
#include "core/base/value_reading.h"

namespace tovrelle {

// The unnamed parameter only selects the overload; name_of and parse_enum pass E{} for it. The
// words are what files hold, so changing one makes values already stored under it unreadable.
const EnumNames<AudioMode>& enum_names(AudioMode) {
    static const EnumNames<AudioMode> names = {{AudioMode::convert, "convert"}, {AudioMode::copy, "copy"}};
    return names;
}

const EnumNames<VideoMode>& enum_names(VideoMode) {
    static const EnumNames<VideoMode> names = {{VideoMode::convert, "convert"}, {VideoMode::copy, "copy"}};
    return names;
}

// Words are compared exactly: a stored "CBR" does not match "cbr", so rate_mode stays empty and
// the stored text is kept in extra.
const EnumNames<RateMode>& enum_names(RateMode) {
    static const EnumNames<RateMode> names = {
        {RateMode::cbr, "cbr"}, {RateMode::abr, "abr"}, {RateMode::vbr, "vbr"}};
    return names;
}

const EnumNames<Channels>& enum_names(Channels) {
    static const EnumNames<Channels> names = {
        {Channels::stereo, "2"}, {Channels::mono, "1"}, {Channels::original, "original"}};
    return names;
}

const EnumNames<BitDepth>& enum_names(BitDepth) {
    static const EnumNames<BitDepth> names = {
        {BitDepth::original, "original"}, {BitDepth::bits16, "16"}, {BitDepth::bits24, "24"}, {BitDepth::bits32, "32"}};
    return names;
}

const EnumNames<EncoderPreset>& enum_names(EncoderPreset) {
    static const EnumNames<EncoderPreset> names = {{EncoderPreset::veryfast, "veryfast"},
                                                   {EncoderPreset::fast, "fast"},
                                                   {EncoderPreset::medium, "medium"},
                                                   {EncoderPreset::slow, "slow"}};
    return names;
}

const EnumNames<VideoProfile>& enum_names(VideoProfile) {
    static const EnumNames<VideoProfile> names = {
        {VideoProfile::baseline, "baseline"}, {VideoProfile::main, "main"}, {VideoProfile::high, "high"}};
    return names;
}

const EnumNames<PixelFormat>& enum_names(PixelFormat) {
    static const EnumNames<PixelFormat> names = {{PixelFormat::yuv420p, "yuv420p"}, {PixelFormat::yuv444p, "yuv444p"}};
    return names;
}

const EnumNames<TiffCompression>& enum_names(TiffCompression) {
    static const EnumNames<TiffCompression> names = {{TiffCompression::lzw, "lzw"},
                                                     {TiffCompression::deflate, "deflate"},
                                                     {TiffCompression::packbits, "packbits"},
                                                     {TiffCompression::raw, "raw"}};
    return names;
}

const EnumNames<OutputMode>& enum_names(OutputMode) {
    static const EnumNames<OutputMode> names = {
        {OutputMode::source, "source"}, {OutputMode::custom, "custom"}, {OutputMode::ask, "ask"}};
    return names;
}

const EnumNames<ExistingOutputPolicy>& enum_names(ExistingOutputPolicy) {
    static const EnumNames<ExistingOutputPolicy> names = {{ExistingOutputPolicy::rename, "rename"},
                                                          {ExistingOutputPolicy::overwrite, "overwrite"},
                                                          {ExistingOutputPolicy::skip, "skip"}};
    return names;
}

const EnumNames<ChapterNaming>& enum_names(ChapterNaming) {
    static const EnumNames<ChapterNaming> names = {{ChapterNaming::title_or_number, "title_or_number"},
                                                   {ChapterNaming::title_or_filename, "title_or_filename"},
                                                   {ChapterNaming::numbered, "numbered"}};
    return names;
}

std::optional<TiffCompression> parse_tiff_compression(std::string_view word) {
    const std::string lower = to_lower_ascii(std::string(word));
    // Handled before the lookup because the word table has no "none". The scheme's own word is
    // "raw", so a record read with "none" keeps that spelling in extra until the scheme is
    // changed.
    if (lower == "none") return TiffCompression::raw;
    return parse_enum<TiffCompression>(lower);
}

namespace {

template <class T>
void put(Json& record, const char* key, const std::optional<T>& value) {
    // An empty member leaves the record untouched instead of writing null. The two calls for
    // image_compression rely on this, as a null from the second would wipe out the first.
    if (!value) return;
    if constexpr (std::is_enum_v<T>) {
        record[key] = name_of(*value);
    } else {
        record[key] = *value;
    }
}

// A stored value as the member's type reads it: texts as written, numbers
// and flags as their text (the way the encoder arguments always took them);
// null and a value the type cannot hold give nothing.
template <class T>
std::optional<T> take(const Json& value) {
    if (value.is_null()) return std::nullopt;
    if constexpr (std::is_same_v<T, bool>) {
        return read_flag(value);
    } else if constexpr (std::is_same_v<T, int>) {
        return read_whole_int(value);
    } else if constexpr (std::is_same_v<T, std::string>) {
        return value.is_string() ? value.get<std::string>() : value_to_text(value);
    } else {
        // A number becomes text before the lookup, so audio_channels stored as 2 matches the word
        // "2" and reads as stereo.
        return parse_enum<T>(value.is_string() ? value.get<std::string>() : value_to_text(value));
    }
}

// One member of the record: its stored name, how it is read and written.
struct Member {
    // Only the pointer is kept, so the text must outlive the table; string literals do.
    const char* key;
    void (*read)(FormatSettings&, const Json&);
    void (*write)(const FormatSettings&, Json&);
    bool (*same)(const FormatSettings&, const FormatSettings&);
};

template <auto Field>
Member typed_member(const char* key) {
    using Optional = std::remove_reference_t<decltype(std::declval<FormatSettings&>().*Field)>;
    using T = typename Optional::value_type;
    // The lambdas must capture nothing to become function pointers, so the key reaches the writer
    // through a static. There is one static per Field, set on the first call: registering the same
    // Field under a second name would still write the first.
    static const char* stored_key = key;
    return {key, [](FormatSettings& s, const Json& value) { s.*Field = take<T>(value); },
            [](const FormatSettings& s, Json& record) { put(record, stored_key, s.*Field); },
            [](const FormatSettings& a, const FormatSettings& b) { return a.*Field == b.*Field; }};
}

// PNG stores a level and TIFF a scheme under the same name; the value's type says which.
Member image_compression_member() {
    return {"image_compression",
            [](FormatSettings& s, const Json& value) {
                if (value.is_string()) s.tiff_compression = parse_tiff_compression(value.get<std::string>());
                // A value that gave no scheme is tried as a whole number: "lzw" sets
                // tiff_compression, 6 sets png_compression. The test looks at the record, not at
                // this value, so the record passed in must not already hold a scheme.
                if (!s.tiff_compression) s.png_compression = read_whole_int(value);
            },
            [](const FormatSettings& s, Json& record) {
                put(record, "image_compression", s.png_compression);
                // Written second, so the scheme wins if both are set.
                put(record, "image_compression", s.tiff_compression);
            },
            [](const FormatSettings& a, const FormatSettings& b) {
                return a.png_compression == b.png_compression && a.tiff_compression == b.tiff_compression;
            }};
}

// Every member, in the fixed member order.
const std::vector<Member>& members() {
    using S = FormatSettings;
    // This order is also the file order for a record that was not read from a file. A field
    // without an entry here would not be written, and its stored value would go to extra as an
    // unknown key.
    static const std::vector<Member> all = {
        typed_member<&S::video_mode>("video_mode"),
        typed_member<&S::video_preset_profile>("video_preset_profile"),
        typed_member<&S::video_crf>("video_crf"),
        typed_member<&S::video_encoder_preset>("video_encoder_preset"),
        typed_member<&S::video_profile>("video_profile"),
        typed_member<&S::video_pixel_format>("video_pixel_format"),
        typed_member<&S::audio_mode>("audio_mode"),
        typed_member<&S::audio_codec>("audio_codec"),
        typed_member<&S::audio_normalize_streaming>("audio_normalize_streaming"),
        typed_member<&S::rate_mode>("rate_mode"),
        typed_member<&S::audio_bitrate>("audio_bitrate"),
        typed_member<&S::audio_qscale>("audio_qscale"),
        typed_member<&S::audio_sample_rate>("audio_sample_rate"),
        typed_member<&S::audio_channels>("audio_channels"),
        typed_member<&S::audio_bit_depth>("audio_bit_depth"),
        typed_member<&S::flac_compression>("flac_compression"),
        typed_member<&S::image_quality>("image_quality"),
        image_compression_member(),
        typed_member<&S::image_lossless>("image_lossless"),
        typed_member<&S::image_resize>("image_resize"),
    };
    return all;
}

const Member* find_known_member(const std::string& key) {
    for (const Member& entry : members()) {
        if (key == entry.key) return &entry;
    }
    return nullptr;
}

// The member's value as it goes to the file: the stored form while the typed
// member still reads as it, else the typed member's own form.
std::optional<Json> written_value(const FormatSettings& s, const Member& entry) {
    const auto raw = s.extra.find(entry.key);
    if (raw != s.extra.end()) {
        // Reading the stored form again shows whether the typed member has changed since. With 192
        // stored and "192" in the member, the number goes out again; once the member is set to
        // "256k" the two differ and "256k" is written. A stored null matches an empty member and
        // stays null.
        FormatSettings reread;
        entry.read(reread, *raw);
        if (entry.same(reread, s)) return *raw;
    }
    Json own = Json::object();
    entry.write(s, own);
    const auto found = own.find(entry.key);
    // The member is empty and no stored form matches it, so the key is left out; this is how
    // clearing a member removes it from the file.
    if (found == own.end()) return std::nullopt;
    return *found;
}

}  // namespace

Json format_settings_json(const FormatSettings& s) {
    Json record = Json::object();
    auto write_key = [&](const std::string& key) {
        // The first pass to write a key fixes its place, and later passes skip it.
        if (record.contains(key)) return;
        if (const Member* entry = find_known_member(key)) {
            if (auto value = written_value(s, *entry)) record[key] = std::move(*value);
        } else if (const auto raw = s.extra.find(key); raw != s.extra.end()) {
            record[key] = *raw;
        }
    };
    // Keys that were read come first, members set later follow in table order, and extra keys
    // missing from member_order come last. A record read as summary, rate_mode and then given
    // audio_bitrate is written as summary, rate_mode, audio_bitrate.
    for (const std::string& key : s.member_order) write_key(key);
    for (const Member& entry : members()) write_key(entry.key);
    for (const auto& [key, value] : s.extra.items()) write_key(key);
    return record;
}

FormatSettings read_format_settings(const Json& record) {
    FormatSettings s;
    if (!record.is_object()) return s;
    for (const auto& [key, value] : record.items()) {
        // Noted before the lookup, so unknown and unreadable keys keep their place too. The order
        // takes part in comparing FormatSettings: equal values read in different orders compare
        // unequal.
        s.member_order.push_back(key);
        const Member* entry = find_known_member(key);
        if (!entry) {
            s.extra[key] = value;
            continue;
        }
        entry->read(s, value);
        // Kept as stored where the typed member would write it otherwise.
        Json own = Json::object();
        entry->write(s, own);
        const auto found = own.find(key);
        // The texts are compared because 6 and 6.0 are equal as JSON values but not as text, and
        // the stored spelling has to survive. A key missing from own means the value was null or
        // could not be read; it is kept as well.
        if (found == own.end() || found->dump() != value.dump()) s.extra[key] = value;
    }
    return s;
}

}  // namespace tovrelle
