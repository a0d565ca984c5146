/*
 * Builds the expected text for the format table: for each format its labels, default record,
 * summary and command, and for audio and video also the lines for each codec. The audio and image
 * blocks are stored whole. The two video blocks are nearly alike, so container() assembles each
 * from a header, the shared rows and any extra codec rows, then expands two marks into the long
 * parts of the command. format_table_snapshot() joins everything in a fixed order. Each piece ends
 * with a line break, so the blocks need no separator.
 */
#pragma once
// What every row of the format table reads as (format_table_snapshot_test.cpp).
#include <string>

namespace tovrelle::test {
namespace snapshot_parts {

// The five indented lines of a block change its default record: quality 4 as VBR, 256k as ABR,
// mono at 48000 Hz (with 24 bits where depth applies), normalized, and copy. Lossless codecs use
// neither quality nor bitrate, so their first two lines are equal and both must stay. Normalized
// lines name a sample rate because loudnorm can put out 192 kHz audio: 44100, or 48000 for opus,
// whose encoder does not take 44100. In a raw string each space and line break is part of the
// text.
inline const char* const AUDIO_FORMATS = R"~([mp3]
label MP3 - Audio | MP3 - Audio (Extract) | MP3
defaults {"audio_mode":"convert","audio_normalize_streaming":false,"rate_mode":"cbr","audio_bitrate":"192k","audio_qscale":0,"audio_sample_rate":"original","audio_channels":"2"}
summary CBR 192k / Stereo
command -y -i /in/song.flac -ac 2 -c:a libmp3lame -b:a 192k -vn /out/x.mp3
codec mp3 (MP3) rates cbr,abr,vbr quality 0,1,2,3,4,5,6,7,8,9 rows rate_mode bitrate vbr-rows rate_mode quality(Quality (VBR):)
  VBR Q4 / Stereo : -y -i /in/song.flac -ac 2 -c:a libmp3lame -q:a 4 -vn /out/x.mp3
  ABR 256k / Stereo : -y -i /in/song.flac -ac 2 -c:a libmp3lame -abr 1 -b:a 256k -vn /out/x.mp3
  CBR 192k / Mono : -y -i /in/song.flac -ar 48000 -ac 1 -c:a libmp3lame -b:a 192k -vn /out/x.mp3
  CBR 192k / Stereo / Normalized -16 LUFS : -y -i /in/song.flac -ac 2 -c:a libmp3lame -b:a 192k -filter:a loudnorm=I=-16:TP=-1:LRA=7 -ar 44100 -vn /out/x.mp3
  Copy : -y -i /in/song.flac -c:a copy -vn /out/x.mp3
[aac]
label AAC - Audio (M4A) | AAC - Audio (Extract) | AAC
defaults {"audio_mode":"convert","audio_normalize_streaming":false,"rate_mode":"cbr","audio_bitrate":"192k","audio_qscale":3,"audio_sample_rate":"original","audio_channels":"2"}
summary CBR 192k / Stereo
command -y -i /in/song.flac -ac 2 -c:a aac -b:a 192k -vn /out/x.m4a
codec aac (AAC) rates cbr,vbr quality 1,2,3,4,5 rows rate_mode bitrate vbr-rows rate_mode quality(Quality (VBR):)
  VBR Q4 / Stereo : -y -i /in/song.flac -ac 2 -c:a aac -q:a 4 -vn /out/x.m4a
  ABR 256k / Stereo : -y -i /in/song.flac -ac 2 -c:a aac -q:a 3 -vn /out/x.m4a
  CBR 192k / Mono : -y -i /in/song.flac -ar 48000 -ac 1 -c:a aac -b:a 192k -vn /out/x.m4a
  CBR 192k / Stereo / Normalized -16 LUFS : -y -i /in/song.flac -ac 2 -c:a aac -b:a 192k -filter:a loudnorm=I=-16:TP=-1:LRA=7 -ar 44100 -vn /out/x.m4a
  Copy : -y -i /in/song.flac -c:a copy -vn /out/x.m4a
[m4b]
label M4B - Audiobook (Chapters) | M4B - Audio (Extract) | M4B
defaults {"audio_mode":"convert","audio_normalize_streaming":false,"rate_mode":"cbr","audio_bitrate":"128k","audio_qscale":3,"audio_sample_rate":"original","audio_channels":"2"}
summary CBR 128k / Stereo
command -y -i /in/song.flac -map_metadata 0 -map_chapters 0 -ac 2 -c:a aac -b:a 128k -c:v copy -f ipod /out/x.m4b
codec aac (AAC) rates cbr,vbr quality 1,2,3,4,5 rows rate_mode bitrate vbr-rows rate_mode quality(Quality (VBR):)
  VBR Q4 / Stereo : -y -i /in/song.flac -map_metadata 0 -map_chapters 0 -ac 2 -c:a aac -q:a 4 -c:v copy -f ipod /out/x.m4b
  ABR 256k / Stereo : -y -i /in/song.flac -map_metadata 0 -map_chapters 0 -ac 2 -c:a aac -q:a 3 -c:v copy -f ipod /out/x.m4b
  CBR 128k / Mono : -y -i /in/song.flac -map_metadata 0 -map_chapters 0 -ar 48000 -ac 1 -c:a aac -b:a 128k -c:v copy -f ipod /out/x.m4b
  CBR 128k / Stereo / Normalized -16 LUFS : -y -i /in/song.flac -map_metadata 0 -map_chapters 0 -ac 2 -c:a aac -b:a 128k -filter:a loudnorm=I=-16:TP=-1:LRA=7 -ar 44100 -c:v copy -f ipod /out/x.m4b
  Copy : -y -i /in/song.flac -map_metadata 0 -map_chapters 0 -c:a copy -c:v copy -f ipod /out/x.m4b
[ogg]
label OGG - Audio (Vorbis) | OGG - Audio (Extract) | OGG
defaults {"audio_mode":"convert","audio_normalize_streaming":false,"audio_qscale":6,"audio_sample_rate":"original","audio_channels":"2"}
summary VBR Q6 / Stereo
command -y -i /in/song.flac -ac 2 -c:a libvorbis -q:a 6 -vn /out/x.ogg
codec ogg (OGG) rates cbr,vbr quality 0,1,2,3,4,5,6,7,8,9,10 rows quality(Quality (OGG):) vbr-rows quality(Quality (OGG):)
  VBR Q4 / Stereo : -y -i /in/song.flac -ac 2 -c:a libvorbis -q:a 4 -vn /out/x.ogg
  VBR Q6 / Stereo : -y -i /in/song.flac -ac 2 -c:a libvorbis -q:a 6 -vn /out/x.ogg
  VBR Q6 / Mono : -y -i /in/song.flac -ar 48000 -ac 1 -c:a libvorbis -q:a 6 -vn /out/x.ogg
  VBR Q6 / Stereo / Normalized -16 LUFS : -y -i /in/song.flac -ac 2 -c:a libvorbis -q:a 6 -filter:a loudnorm=I=-16:TP=-1:LRA=7 -ar 44100 -vn /out/x.ogg
  Copy : -y -i /in/song.flac -c:a copy -vn /out/x.ogg
[opus]
label Opus - Audio | Opus - Audio (Extract) | OPUS
defaults {"audio_mode":"convert","audio_normalize_streaming":false,"audio_bitrate":"128k","audio_sample_rate":"original","audio_channels":"2"}
summary Bitrate 128k / Stereo
command -y -i /in/song.flac -ac 2 -c:a libopus -b:a 128k -vn /out/x.opus
codec opus (Opus) rates cbr,vbr quality  rows bitrate vbr-rows bitrate
  Bitrate 128k / Stereo : -y -i /in/song.flac -ac 2 -c:a libopus -b:a 128k -vn /out/x.opus
  Bitrate 256k / Stereo : -y -i /in/song.flac -ac 2 -c:a libopus -b:a 256k -vn /out/x.opus
  Bitrate 128k / Mono : -y -i /in/song.flac -ar 48000 -ac 1 -c:a libopus -b:a 128k -vn /out/x.opus
  Bitrate 128k / Stereo / Normalized -16 LUFS : -y -i /in/song.flac -ac 2 -c:a libopus -b:a 128k -filter:a loudnorm=I=-16:TP=-1:LRA=7 -ar 48000 -vn /out/x.opus
  Copy : -y -i /in/song.flac -c:a copy -vn /out/x.opus
[wma]
label WMA - Audio (Legacy) | WMA - Audio (Extract) | WMA
defaults {"audio_mode":"convert","audio_normalize_streaming":false,"audio_bitrate":"128k","audio_sample_rate":"original","audio_channels":"2"}
summary CBR 128k / Stereo
command -y -i /in/song.flac -ac 2 -c:a wmav2 -b:a 128k -vn /out/x.wma
codec wma (WMA) rates cbr,vbr quality  rows bitrate vbr-rows bitrate
  VBR Q4 / Stereo : -y -i /in/song.flac -ac 2 -c:a wmav2 -b:a 128k -vn /out/x.wma
  ABR 256k / Stereo : -y -i /in/song.flac -ac 2 -c:a wmav2 -b:a 256k -vn /out/x.wma
  CBR 128k / Mono : -y -i /in/song.flac -ar 48000 -ac 1 -c:a wmav2 -b:a 128k -vn /out/x.wma
  CBR 128k / Stereo / Normalized -16 LUFS : -y -i /in/song.flac -ac 2 -c:a wmav2 -b:a 128k -filter:a loudnorm=I=-16:TP=-1:LRA=7 -ar 44100 -vn /out/x.wma
  Copy : -y -i /in/song.flac -c:a copy -vn /out/x.wma
[wav]
label WAV - Audio (Lossless) | WAV - Audio (Extract) | WAV
defaults {"audio_mode":"convert","audio_normalize_streaming":false,"audio_sample_rate":"original","audio_channels":"original","audio_bit_depth":"original"}
summary Lossless
command -y -i /in/song.flac -c:a pcm_s16le -vn /out/x.wav
codec wav (WAV) rates cbr,vbr quality  rows bit_depth vbr-rows bit_depth
  Lossless : -y -i /in/song.flac -c:a pcm_s16le -vn /out/x.wav
  Lossless : -y -i /in/song.flac -c:a pcm_s16le -vn /out/x.wav
  Lossless / Mono : -y -i /in/song.flac -ar 48000 -ac 1 -c:a pcm_s24le -vn /out/x.wav
  Lossless / Normalized -16 LUFS : -y -i /in/song.flac -c:a pcm_s16le -filter:a loudnorm=I=-16:TP=-1:LRA=7 -ar 44100 -vn /out/x.wav
  Copy : -y -i /in/song.flac -c:a copy -vn /out/x.wav
[flac]
label FLAC - Audio (Lossless) | FLAC - Audio (Extract) | FLAC
defaults {"audio_mode":"convert","audio_normalize_streaming":false,"audio_sample_rate":"original","audio_channels":"original","audio_bit_depth":"original","flac_compression":5}
summary Lossless
command -y -i /in/song.flac -c:a flac -compression_level 5 -vn /out/x.flac
codec flac (FLAC) rates cbr,vbr quality  rows bit_depth compression vbr-rows bit_depth compression
  Lossless : -y -i /in/song.flac -c:a flac -compression_level 5 -vn /out/x.flac
  Lossless : -y -i /in/song.flac -c:a flac -compression_level 5 -vn /out/x.flac
  Lossless / Mono : -y -i /in/song.flac -ar 48000 -ac 1 -c:a flac -compression_level 8 -sample_fmt s32 -vn /out/x.flac
  Lossless / Normalized -16 LUFS : -y -i /in/song.flac -c:a flac -compression_level 5 -filter:a loudnorm=I=-16:TP=-1:LRA=7 -ar 44100 -vn /out/x.flac
  Copy : -y -i /in/song.flac -c:a copy -vn /out/x.flac
[alac]
label ALAC - Audio (Apple Lossless) | ALAC - Audio (Extract) | ALAC
defaults {"audio_mode":"convert","audio_normalize_streaming":false,"audio_sample_rate":"original","audio_channels":"original","audio_bit_depth":"original"}
summary Lossless
command -y -i /in/song.flac -c:a alac -vn /out/x.m4a
codec alac (ALAC) rates cbr,vbr quality  rows bit_depth vbr-rows bit_depth
  Lossless : -y -i /in/song.flac -c:a alac -vn /out/x.m4a
  Lossless : -y -i /in/song.flac -c:a alac -vn /out/x.m4a
  Lossless / Mono : -y -i /in/song.flac -ar 48000 -ac 1 -c:a alac -sample_fmt s32p -vn /out/x.m4a
  Lossless / Normalized -16 LUFS : -y -i /in/song.flac -c:a alac -filter:a loudnorm=I=-16:TP=-1:LRA=7 -ar 44100 -vn /out/x.m4a
  Copy : -y -i /in/song.flac -c:a copy -vn /out/x.m4a
)~";

// The video containers' text past their label: $IN stands for the source and
// its two streams, $H264 for the default video encoding and the output file.
// Every container writes the same defaults and AAC and MP3 rows.
inline const char* const CONTAINER_ROWS = R"~(defaults {"video_mode":"convert","video_preset_profile":"balanced","video_crf":22,"video_encoder_preset":"medium","video_profile":"high","video_pixel_format":"yuv420p","audio_mode":"convert","audio_codec":"aac","audio_normalize_streaming":false,"rate_mode":"cbr","audio_bitrate":"192k","audio_qscale":3,"audio_sample_rate":"original","audio_channels":"2"}
summary H.264 CRF 22 / Audio: AAC CBR 192k
command $IN -ac 2 -c:a aac -b:a 192k $H264
codec aac (AAC) rates cbr,vbr quality 1,2,3,4,5 rows codec rate_mode bitrate vbr-rows codec rate_mode quality(Quality (VBR):)
  H.264 CRF 22 / Audio: AAC VBR Q4 : $IN -ac 2 -c:a aac -q:a 4 $H264
  H.264 CRF 22 / Audio: AAC ABR 256k : $IN -ac 2 -c:a aac -q:a 3 $H264
  H.264 CRF 22 / Audio: AAC CBR 192k : $IN -ar 48000 -ac 1 -c:a aac -b:a 192k $H264
  H.264 CRF 22 / Audio: AAC CBR 192k / Normalized -16 LUFS : $IN -ac 2 -c:a aac -b:a 192k -filter:a:0 loudnorm=I=-16:TP=-1:LRA=7 $H264
  H.264 CRF 22 / Audio: Copy : $IN -c:a copy $H264
codec mp3 (MP3) rates cbr,abr,vbr quality 0,1,2,3,4,5,6,7,8,9 rows codec rate_mode bitrate vbr-rows codec rate_mode quality(Quality (VBR):)
  H.264 CRF 22 / Audio: MP3 VBR Q4 : $IN -ac 2 -c:a libmp3lame -q:a 4 $H264
  H.264 CRF 22 / Audio: MP3 ABR 256k : $IN -ac 2 -c:a libmp3lame -abr 1 -b:a 256k $H264
  H.264 CRF 22 / Audio: MP3 CBR 192k : $IN -ar 48000 -ac 1 -c:a libmp3lame -b:a 192k $H264
  H.264 CRF 22 / Audio: MP3 CBR 192k / Normalized -16 LUFS : $IN -ac 2 -c:a libmp3lame -b:a 192k -filter:a:0 loudnorm=I=-16:TP=-1:LRA=7 $H264
  H.264 CRF 22 / Audio: Copy : $IN -c:a copy $H264
)~";
// Only mkv gets these rows, since mp4 offers just aac and mp3. They have to follow the shared rows
// to keep the codec order aac, mp3, opus, flac. The values come from the container's default
// record, not from the codec's own format: opus shows 192k here and 128k in its audio block, and
// flac gets "-ac 2" because the container defaults to stereo while the flac format keeps the
// original channels. The marks mean nothing until container() has expanded them, so this text
// cannot be joined to the snapshot directly.
inline const char* const MKV_OPUS_AND_FLAC = R"~(codec opus (Opus) rates cbr,vbr quality  rows codec bitrate vbr-rows codec bitrate
  H.264 CRF 22 / Audio: Opus 192k : $IN -ac 2 -c:a libopus -b:a 192k $H264
  H.264 CRF 22 / Audio: Opus 256k : $IN -ac 2 -c:a libopus -b:a 256k $H264
  H.264 CRF 22 / Audio: Opus 192k : $IN -ar 48000 -ac 1 -c:a libopus -b:a 192k $H264
  H.264 CRF 22 / Audio: Opus 192k / Normalized -16 LUFS : $IN -ac 2 -c:a libopus -b:a 192k -filter:a:0 loudnorm=I=-16:TP=-1:LRA=7 $H264
  H.264 CRF 22 / Audio: Copy : $IN -c:a copy $H264
codec flac (FLAC) rates cbr,vbr quality  rows codec bit_depth compression vbr-rows codec bit_depth compression
  H.264 CRF 22 / Audio: FLAC Lossless : $IN -ac 2 -c:a flac -compression_level 5 $H264
  H.264 CRF 22 / Audio: FLAC Lossless : $IN -ac 2 -c:a flac -compression_level 5 $H264
  H.264 CRF 22 / Audio: FLAC Lossless : $IN -ar 48000 -ac 1 -c:a flac -compression_level 8 -sample_fmt s32 $H264
  H.264 CRF 22 / Audio: FLAC Lossless / Normalized -16 LUFS : $IN -ac 2 -c:a flac -compression_level 5 -filter:a:0 loudnorm=I=-16:TP=-1:LRA=7 $H264
  H.264 CRF 22 / Audio: Copy : $IN -c:a copy $H264
)~";

// Image blocks have no codec lines, and their long label stands third, where the audio blocks have
// it first. Jpeg quality is turned round on its way to the command: 85 becomes "-q:v 7", as
// FFmpeg's scale gives better pictures for lower numbers, while webp passes its 80 unchanged.
// Compression is a number for png and a word for tiff, and each goes to a different option.
// "-update 1" makes FFmpeg write one file instead of a numbered series. A resize of "original"
// adds nothing.
inline const char* const IMAGE_FORMATS = R"~([jpeg]
label JPEG | JPEG | JPEG - Image
defaults {"image_quality":85,"image_resize":"original"}
summary Quality 85
command -y -i /in/photo.png -q:v 7 -an -update 1 /out/x.jpg
[png]
label PNG | PNG | PNG - Image (Lossless)
defaults {"image_compression":6,"image_resize":"original"}
summary Compression 6
command -y -i /in/photo.png -compression_level 6 -an -update 1 /out/x.png
[webp]
label WEBP | WEBP | WebP - Image
defaults {"image_quality":80,"image_lossless":false,"image_resize":"original"}
summary Quality 80
command -y -i /in/photo.png -c:v libwebp -quality 80 -an -update 1 /out/x.webp
[tiff]
label TIFF | TIFF | TIFF - Image (Lossless)
defaults {"image_compression":"lzw","image_resize":"original"}
summary Compression lzw
command -y -i /in/photo.png -compression_algo lzw -an -update 1 /out/x.tif
[bmp]
label BMP | BMP | BMP - Image (Uncompressed)
defaults {"image_resize":"original"}
summary Uncompressed
command -y -i /in/photo.png -an -update 1 /out/x.bmp
)~";

// Works on its own copy of the text and returns it unchanged when the mark does not occur. The
// mark must not be empty: an empty one is found at every position, so the loop would never end.
inline std::string replaced(std::string text, const std::string& mark, const std::string& by) {
    // The search goes on behind the inserted text, so a replacement that contained the mark would
    // not be expanded again. With "a$INb" and "xy" for "$IN", the match is at 1, the text becomes
    // "axyb" and the next search starts at 3.
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + by.size()))
        text.replace(at, mark.size(), by);
    return text;
}

// The extension serves both as the key in brackets and as the ending of the output file, which
// works because mp4 and mkv use the same word for both. The label comes with its three parts
// already joined by bars. An empty last argument means the container has only the shared codecs.
inline std::string container(const std::string& extension, const std::string& label, const std::string& more_rows) {
    // CONTAINER_ROWS starts directly with "defaults", so the line break after the label has to be
    // added here. The extra rows go in before the marks are expanded, because they use the same
    // marks.
    std::string text = "[" + extension + "]\nlabel " + label + "\n" + CONTAINER_ROWS + more_rows;
    // The source's first stream is mapped as video and its second as audio, and the default flags
    // of both are cleared. Neither replacement contains the other's mark, so the order of the two
    // calls does not matter.
    text = replaced(text, "$IN", "-y -i /in/clip.mkv -map 0:0 -disposition:v:0 0 -map 0:1 -disposition:a:0 0");
    // This mark also carries the output path, and FFmpeg applies options to the output that
    // follows them. It therefore has to stay last in each command line, behind the audio options
    // and filters. For mkv it ends in "/out/x.mkv". The CRF of 22 repeats the default record and
    // the summaries in CONTAINER_ROWS, so a new default means changing all of them together.
    return replaced(text, "$H264", "-c:v libx264 -crf 22 -preset medium -pix_fmt yuv420p -profile:v high /out/x." + extension);
}

}  // namespace snapshot_parts

// Being inline, it can be defined in a header that several test sources include. The text is put
// together anew on each call.
inline std::string format_table_snapshot() {
    using namespace snapshot_parts;
    // The order is part of the text: nine audio formats, mp4, mkv, then five image formats. The
    // audio blocks are not in the order of the tabs, where wav follows m4b; here ogg does. The
    // first addition compiles because container() returns a std::string, since two plain character
    // pointers cannot be added. Keep a string on one side of each step when adding a piece.
    return AUDIO_FORMATS + container("mp4", "MP4 - Video (H.264) | MP4 - Video (H.264) | MP4", "") +
           container("mkv", "MKV - Video | MKV - Video | MKV", MKV_OPUS_AND_FLAC) + IMAGE_FORMATS;
}

}  // namespace tovrelle::test
