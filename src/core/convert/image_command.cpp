// The converter command of an image target: one picture in, one picture out.
#include <algorithm>

#include "core/base/logger.h"
#include "core/base/text_utils.h"
#include "core/base/utf8_path.h"
#include "core/base/value_reading.h"
#include "core/convert/conversion_command.h"
#include "core/formats/format_facts.h"

namespace tovrelle {

// Builds the list in the order ffmpeg needs: options apply to the next file named, so input
// options come before "-i" and encoder options between it and the output path, which is last.
// `in.settings` must not be null, while `in.item` may be.
ArgumentList plan_image_command(const ConversionCommandInputs& in) {
    const Json& settings_ = *in.settings;
    const std::string& target_format_ = in.target_format;
    ArgumentList args = {path_to_utf8(in.ffmpeg_program), "-y"};
    // Without an item there is no probed reader, and the empty name makes the helper judge by the
    // file name instead.
    const auto literal_input = literal_image_input_args(in.input_path, in.item ? in.item->source_format_name : "");
    args.insert(args.end(), literal_input.begin(), literal_input.end());
    args.insert(args.end(), {"-i", converter_path_argument(in.input_path)});
    const FormatSettings format = read_format_settings(settings_);

    std::vector<std::string> filters;
    const std::string resize = format.image_resize.value_or("original");
    // The box is written as "1920x1080" and split at the first "x". Text without an "x" is skipped
    // silently; with one but without two positive whole numbers, as in "800x", it is skipped with
    // a warning. For 1920x1080 a 4000x3000 picture becomes 1440x1080, and so does a 400x300 one:
    // small pictures are enlarged to fit.
    if (!resize.empty() && resize != "original" && resize.find('x') != std::string::npos) {
        const size_t cut = resize.find('x');
        const auto width = read_whole_number(Json(resize.substr(0, cut)));
        const auto height = read_whole_number(Json(resize.substr(cut + 1)));
        if (width && height && *width > 0 && *height > 0) {
            // Fitted inside the box with its aspect ratio kept, never beyond it.
            filters.push_back("scale=" + std::to_string(*width) + ":" + std::to_string(*height) +
                              ":force_original_aspect_ratio=decrease");
        } else {
            LOG_WARNING("Valeur de redimensionnement invalide ignorée : {}", resize);
        }
    }
    if (!filters.empty()) {
        // A second "-vf" would replace the first, so all filters have to go into one
        // comma-separated chain.
        std::string joined;
        for (const auto& filter : filters) joined += (joined.empty() ? "" : ",") + filter;
        args.insert(args.end(), {"-vf", joined});
    }

    const FormatFacts* row = find_format_facts(target_format_);
    // A format without a row gets the plain encoding, so the cases below that read `row` are
    // reached only when it is not null.
    const ImageEncoding encoding = row ? row->image_encoding : ImageEncoding::plain;
    // A member the record lacks reads as the row's default.
    const auto number = [&](const std::optional<int>& value, const std::optional<int>& fallback) {
        // When neither the record nor the row has a value this gives 0, which the caller's clamp
        // brings into its own range.
        return static_cast<long long>(value.value_or(fallback.value_or(0)));
    };
    switch (encoding) {
        case ImageEncoding::mjpeg_scale: {
            const long long quality =
                std::clamp<long long>(number(format.image_quality, row->defaults.image_quality), 1, 100);
            // 1..100 onto the mjpeg scale 31..2 (lower is better).
            const long long scale = std::clamp<long long>(31 - (quality - 1) * 29 / 99, 2, 31);
            // Quality 100 gives 31 - 99 * 29 / 99 = 2, quality 1 gives 31, and quality 90 gives 31
            // - 26 = 5, as the division drops the fraction.
            args.insert(args.end(), {"-q:v", std::to_string(scale)});
            break;
        }
        case ImageEncoding::png_level:
            // PNG is lossless at every level; the level trades encoding time for file size.
            args.insert(args.end(),
                        {"-compression_level",
                         std::to_string(std::clamp<long long>(
                             number(format.png_compression, row->defaults.png_compression), 0, 9))});
            break;
        case ImageEncoding::webp:
            // In lossless mode the record's image_quality is not passed on.
            if (format.image_lossless.value_or(false)) {
                args.insert(args.end(), {"-c:v", "libwebp", "-lossless", "1"});
            } else {
                args.insert(args.end(),
                            {"-c:v", "libwebp", "-quality",
                             std::to_string(std::clamp<long long>(
                                 number(format.image_quality, row->defaults.image_quality), 0, 100))});
            }
            break;
        case ImageEncoding::tiff_scheme: {
            const TiffCompression fallback = row->defaults.tiff_compression.value_or(TiffCompression::lzw);
            args.insert(args.end(), {"-compression_algo", name_of(format.tiff_compression.value_or(fallback))});
            break;
        }
        case ImageEncoding::plain: break;
    }
    args.push_back("-an");
    if (const auto threads = parse_ffmpeg_threads(settings_)) {
        args.insert(args.end(), {"-threads", std::to_string(*threads)});
    }
    // These are output options, so they must stay ahead of the output path.
    const auto literal_output = literal_image_output_args();
    args.insert(args.end(), literal_output.begin(), literal_output.end());
    args.push_back(converter_path_argument(in.output_path));
    return args;
}

}  // namespace tovrelle
