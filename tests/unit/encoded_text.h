#pragma once
// Text saved in a legacy code page, as another program would have written it:
// the cue-sheet tests and benchmark make their sheets with it.
#include <iconv.h>

#include <stdexcept>
#include <string>

namespace tovrelle::test {

// Bytes of UTF-8 `text` in `charset`; throws when iconv cannot encode it.
inline std::string encoded(const std::string& text, const char* charset) {
    iconv_t converter = iconv_open(charset, "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error(charset);
    std::string out(text.size() * 4 + 8, '\0');
    char* in = const_cast<char*>(text.data());
    size_t in_left = text.size();
    char* next = out.data();
    size_t out_left = out.size();
    const size_t result = iconv(converter, &in, &in_left, &next, &out_left);
    iconv_close(converter);
    if (result == static_cast<size_t>(-1)) throw std::runtime_error(std::string("cannot encode in ") + charset);
    out.resize(out.size() - out_left);
    return out;
}

}  // namespace tovrelle::test
