/*
 * Converts text to and from UTF-8 with iconv, opening a converter per call and closing it before
 * the result is returned. Both functions write into an oversized buffer and cut it to the bytes
 * used; only decoding can step over bad input.
 */
#include "platform/charset.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>

namespace tovrelle::platform {

std::optional<std::string> decode_to_utf8(std::string_view bytes, const char* charset, std::size_t skip_width) {
    iconv_t converter = iconv_open("UTF-8", charset);
    if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    // Four bytes, the longest UTF-8 character, per input byte plus a margin: 3 bytes of input give
    // 28.
    std::string out(bytes.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(bytes.data());
    size_t in_left = bytes.size();
    char* next = out.data();
    size_t out_left = out.size();
    bool ok = true;
    while (in_left > 0) {
        if (iconv(converter, &in, &in_left, &next, &out_left) != static_cast<size_t>(-1)) break;
        // iconv stops with `in` at the bad unit. Only invalid (EILSEQ) or cut-off (EINVAL) input
        // is skipped, and the replacement needs 3 free bytes.
        if (skip_width == 0 || (errno != EILSEQ && errno != EINVAL) || out_left < 3) {
            ok = false;
            break;
        }
        const size_t skipped = std::min(skip_width, in_left);
        in += skipped;
        in_left -= skipped;
        for (char c : std::string_view("\xEF\xBF\xBD")) *next++ = c, --out_left;
    }
    // A null input flushes characters the converter still holds back.
    if (ok) iconv(converter, nullptr, nullptr, &next, &out_left);
    iconv_close(converter);
    if (!ok) return std::nullopt;
    out.resize(out.size() - out_left);
    return out;
}

std::optional<std::string> encode_from_utf8(std::string_view text, const char* charset) {
    iconv_t converter = iconv_open(charset, "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string out(text.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(text.data());
    size_t in_left = text.size();
    char* next = out.data();
    size_t out_left = out.size();
    // The second call writes any closing shift sequence a stateful charset needs.
    const bool ok = iconv(converter, &in, &in_left, &next, &out_left) != static_cast<size_t>(-1) &&
                    iconv(converter, nullptr, nullptr, &next, &out_left) != static_cast<size_t>(-1);
    iconv_close(converter);
    if (!ok) return std::nullopt;
    out.resize(out.size() - out_left);
    return out;
}

}  // namespace tovrelle::platform
