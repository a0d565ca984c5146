#pragma once
// Translated texts as wxString, for window code.
#include <wx/string.h>

#include "core/base/i18n.h"

namespace tovrelle::ui {

inline wxString tr(const std::string& msgid) { return wxString::FromUTF8(_translate(msgid)); }

inline wxString trf(const std::string& msgid, Placeholders args) {
    return wxString::FromUTF8(_translatef(msgid, args));
}

}  // namespace tovrelle::ui
