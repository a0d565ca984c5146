// tovrelle-probe-worker: a resident media prober.
//
// Starting ffprobe costs tens of milliseconds per file, nearly all of it in
// loading libraries; this helper loads them once and answers file after file.
// It stays a separate process so that a demuxer crashing on a damaged file
// only ends this helper, never the window holding the user's lists.
//
// Protocol on standard input / output (binary, so any path byte is allowed):
//   request:  "<byte count>\n<path bytes>"
//   answer:   "report <byte count>\n<JSON>"   the report ffprobe prints with
//             -print_format json -show_format -show_streams -show_chapters
//             "failed <byte count>\n<reason>"  where ffprobe would exit non-zero
// End of input ends the helper.
#include <cctype>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#ifdef TOVRELLE_PROBE_WORKER_TEST_HOOKS
#include <chrono>
#include <thread>
#endif

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
}

namespace {

using Report = nlohmann::ordered_json;

std::string format_text(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string format_text(const char* format, ...) {
    char buffer[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

std::string rational_text(AVRational value) { return format_text("%d/%d", value.num, value.den); }

// Seconds as ffprobe writes them ("%f").
std::string seconds_text(int64_t ts, AVRational time_base) {
    return format_text("%f", static_cast<double>(ts) * av_q2d(time_base));
}

void put_time(Report& object, const char* key, int64_t ts, AVRational time_base) {
    if (ts != AV_NOPTS_VALUE) object[key] = seconds_text(ts, time_base);
}

// Durations: an unknown or zero length is left out.
void put_duration(Report& object, const char* key, int64_t ts, AVRational time_base) {
    if (ts != AV_NOPTS_VALUE && ts != 0) object[key] = seconds_text(ts, time_base);
}

void put_tags(Report& object, const AVDictionary* tags) {
    if (!tags || av_dict_count(tags) == 0) return;
    Report out = Report::object();
    const AVDictionaryEntry* entry = nullptr;
    while ((entry = av_dict_get(tags, "", entry, AV_DICT_IGNORE_SUFFIX))) out[entry->key] = entry->value;
    object["tags"] = std::move(out);
}

struct DispositionName {
    int flag;
    const char* name;
};
// The names and order ffprobe prints.
const DispositionName DISPOSITIONS[] = {
    {AV_DISPOSITION_DEFAULT, "default"},
    {AV_DISPOSITION_DUB, "dub"},
    {AV_DISPOSITION_ORIGINAL, "original"},
    {AV_DISPOSITION_COMMENT, "comment"},
    {AV_DISPOSITION_LYRICS, "lyrics"},
    {AV_DISPOSITION_KARAOKE, "karaoke"},
    {AV_DISPOSITION_FORCED, "forced"},
    {AV_DISPOSITION_HEARING_IMPAIRED, "hearing_impaired"},
    {AV_DISPOSITION_VISUAL_IMPAIRED, "visual_impaired"},
    {AV_DISPOSITION_CLEAN_EFFECTS, "clean_effects"},
    {AV_DISPOSITION_ATTACHED_PIC, "attached_pic"},
    {AV_DISPOSITION_TIMED_THUMBNAILS, "timed_thumbnails"},
    {AV_DISPOSITION_CAPTIONS, "captions"},
    {AV_DISPOSITION_DESCRIPTIONS, "descriptions"},
    {AV_DISPOSITION_METADATA, "metadata"},
    {AV_DISPOSITION_DEPENDENT, "dependent"},
    {AV_DISPOSITION_STILL_IMAGE, "still_image"},
};

Report stream_report(const AVFormatContext* context, const AVStream* stream) {
    const AVCodecParameters* par = stream->codecpar;
    Report out = Report::object();
    out["index"] = stream->index;
    if (const AVCodecDescriptor* descriptor = avcodec_descriptor_get(par->codec_id)) {
        out["codec_name"] = descriptor->name;
        out["codec_long_name"] = descriptor->long_name ? descriptor->long_name : "unknown";
    }
    if (const char* profile = avcodec_profile_name(par->codec_id, par->profile))
        out["profile"] = profile;
    else if (par->profile != FF_PROFILE_UNKNOWN)
        out["profile"] = format_text("%d", par->profile);
    if (const char* type = av_get_media_type_string(par->codec_type)) out["codec_type"] = type;
    char tag[AV_FOURCC_MAX_STRING_SIZE] = {};
    av_fourcc_make_string(tag, par->codec_tag);
    out["codec_tag_string"] = tag;
    out["codec_tag"] = format_text("0x%04" PRIx32, par->codec_tag);
    if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
        out["width"] = par->width;
        out["height"] = par->height;
    } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
        out["sample_rate"] = format_text("%d", par->sample_rate);
        out["channels"] = par->ch_layout.nb_channels;
        if (par->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC) {
            char layout[128] = {};
            av_channel_layout_describe(&par->ch_layout, layout, sizeof layout);
            out["channel_layout"] = layout;
        }
        out["bits_per_sample"] = av_get_bits_per_sample(par->codec_id);
    } else if (par->codec_type == AVMEDIA_TYPE_SUBTITLE && par->width) {
        out["width"] = par->width;
        out["height"] = par->height;
    }
    if (context->iformat->flags & AVFMT_SHOW_IDS) out["id"] = format_text("0x%x", stream->id);
    out["r_frame_rate"] = rational_text(stream->r_frame_rate);
    out["avg_frame_rate"] = rational_text(stream->avg_frame_rate);
    out["time_base"] = rational_text(stream->time_base);
    if (stream->start_time != AV_NOPTS_VALUE) out["start_pts"] = stream->start_time;
    put_time(out, "start_time", stream->start_time, stream->time_base);
    if (stream->duration != AV_NOPTS_VALUE) out["duration_ts"] = stream->duration;
    put_time(out, "duration", stream->duration, stream->time_base);
    if (par->bit_rate > 0) out["bit_rate"] = format_text("%" PRId64, par->bit_rate);
    if (stream->nb_frames) out["nb_frames"] = format_text("%" PRId64, stream->nb_frames);
    if (par->extradata_size > 0) out["extradata_size"] = par->extradata_size;
    Report disposition = Report::object();
    for (const auto& entry : DISPOSITIONS) disposition[entry.name] = (stream->disposition & entry.flag) ? 1 : 0;
    out["disposition"] = std::move(disposition);
    put_tags(out, stream->metadata);
    return out;
}

Report chapter_report(const AVChapter* chapter) {
    Report out = Report::object();
    out["id"] = chapter->id;
    out["time_base"] = rational_text(chapter->time_base);
    out["start"] = chapter->start;
    put_time(out, "start_time", chapter->start, chapter->time_base);
    out["end"] = chapter->end;
    put_time(out, "end_time", chapter->end, chapter->time_base);
    put_tags(out, chapter->metadata);
    return out;
}

Report format_report(AVFormatContext* context, const std::string& path) {
    Report out = Report::object();
    out["filename"] = path;
    out["nb_streams"] = context->nb_streams;
    out["nb_programs"] = context->nb_programs;
    out["format_name"] = context->iformat->name;
    if (context->iformat->long_name) out["format_long_name"] = context->iformat->long_name;
    put_time(out, "start_time", context->start_time, AV_TIME_BASE_Q);
    put_duration(out, "duration", context->duration, AV_TIME_BASE_Q);
    const int64_t size = context->pb ? avio_size(context->pb) : -1;
    if (size >= 0) out["size"] = format_text("%" PRId64, size);
    if (context->bit_rate > 0) out["bit_rate"] = format_text("%" PRId64, context->bit_rate);
    out["probe_score"] = context->probe_score;
    put_tags(out, context->metadata);
    return out;
}

#ifdef TOVRELLE_PROBE_WORKER_TEST_HOOKS
// Test builds only: stand still inside one file, as a demuxer caught in a
// loop would, so the caller's time-out and fallback can be exercised. When
// asked, a marker file tells the test the moment the helper stands still
// (the open-file tables a test could read instead differ on each system).
void hang_when_asked(const std::string& path) {
    const char* hang_on = std::getenv("TOVRELLE_PROBE_WORKER_HANG_ON");
    if (!hang_on || path != hang_on) return;
    if (const char* marker = std::getenv("TOVRELLE_PROBE_WORKER_HANG_MARKER"))
        if (std::FILE* file = std::fopen(marker, "wb")) std::fclose(file);
    while (true) std::this_thread::sleep_for(std::chrono::hours(1));
}
#endif

// Only a full local path names a file: anything else ("http://...",
// "pipe:0", "concat:a|b", a relative name) is refused before libavformat
// could read it as a protocol.
bool is_absolute_local_path(const std::string& path) {
#ifdef _WIN32
    const auto is_separator = [](char c) { return c == '\\' || c == '/'; };
    const bool drive = path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
                       is_separator(path[2]);
    const bool network_share = path.size() >= 3 && is_separator(path[0]) && is_separator(path[1]);
    return drive || network_share;
#else
    return !path.empty() && path.front() == '/';
#endif
}

// The report of one file, or false with the reason where ffprobe would fail.
bool probe(const std::string& path, std::string& answer) {
    if (!is_absolute_local_path(path)) {
        answer = "not a local file path";
        return false;
    }
    AVFormatContext* context = nullptr;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "scan_all_pmts", "1", 0);
    // A picture named "photo%d.png" is that one file, not a numbered sequence.
    av_dict_set(&options, "pattern_type", "none", 0);
    // The file itself and whatever it refers to (a playlist's entries, a
    // reference movie's media) are read from local files only.
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    // Read through the file protocol whatever the name holds.
    const std::string url = "file:" + path;
    int error = avformat_open_input(&context, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (error >= 0) {
#ifdef TOVRELLE_PROBE_WORKER_TEST_HOOKS
        hang_when_asked(path);
#endif
        error = avformat_find_stream_info(context, nullptr);
        if (error < 0) avformat_close_input(&context);
    }
    if (error < 0) {
        char reason[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(error, reason, sizeof reason);
        answer = reason;
        return false;
    }
    Report report = Report::object();
    report["streams"] = Report::array();
    for (unsigned i = 0; i < context->nb_streams; ++i)
        report["streams"].push_back(stream_report(context, context->streams[i]));
    report["chapters"] = Report::array();
    for (unsigned i = 0; i < context->nb_chapters; ++i)
        report["chapters"].push_back(chapter_report(context->chapters[i]));
    report["format"] = format_report(context, path);
    avformat_close_input(&context);
    // Tags are not always valid UTF-8; such bytes are dropped, as the reader of
    // ffprobe's output drops them.
    answer = report.dump(4, ' ', false, Report::error_handler_t::ignore);
    return true;
}

bool read_request(std::string& path) {
    char header[32];
    if (!std::fgets(header, sizeof header, stdin)) return false;
    char* end = nullptr;
    const unsigned long long length = std::strtoull(header, &end, 10);
    if (end == header || *end != '\n' || length > 1u << 20) return false;
    path.resize(length);
    return std::fread(path.data(), 1, length, stdin) == length;
}

void write_answer(const char* kind, const std::string& body) {
    std::fprintf(stdout, "%s %zu\n", kind, body.size());
    std::fwrite(body.data(), 1, body.size(), stdout);
    std::fflush(stdout);
}

}  // namespace

int main() {
#ifdef _WIN32
    // Byte counts frame the pipe: no line-ending translation.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    av_log_set_level(AV_LOG_QUIET);
    std::string path;
    std::string answer;
    while (read_request(path)) {
        const bool ok = probe(path, answer);
        write_answer(ok ? "report" : "failed", answer);
    }
    return 0;
}
