#pragma once
// Readers of gettext translation catalogues: the PO text form kept in the
// source tree and the compiled MO form shipped with the program.
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tovrelle {

// Message id (with its context, see catalogue_key) -> translation.
using Catalogue = std::unordered_map<std::string, std::string>;

// A catalogue file that cannot be read or does not follow its format. The
// message is meant for the log, not for the user.
class CatalogueError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One entry of a PO file, as written (escapes already decoded).
struct PoEntry {
    std::optional<std::string> context;       // msgctxt
    std::string msgid;
    std::optional<std::string> msgid_plural;
    std::vector<std::string> msgstr;          // msgstr, or msgstr[0], msgstr[1]... in order
    bool fuzzy = false;
};

// gettext separates a context from its message id with EOT in compiled
// catalogues; the same key is used here so both readers agree.
std::string catalogue_key(const std::optional<std::string>& context, const std::string& msgid);

// Every live entry of a PO text, header included, obsolete ("#~") entries left
// out. Throws CatalogueError on a malformed text or a repeated message id.
std::vector<PoEntry> parse_po_entries(std::string_view text);

// The translations a PO text provides: a plural entry maps its singular id to
// its first form; empty translations and the header are left out.
Catalogue parse_po_catalogue(std::string_view text);
Catalogue read_po_catalogue(const std::filesystem::path& path);

// The translations of a GNU MO file in either byte order. Throws
// CatalogueError when the data is not a well-formed MO catalogue.
Catalogue parse_mo_catalogue(std::string_view bytes);
Catalogue read_mo_catalogue(const std::filesystem::path& path);

}  // namespace tovrelle
