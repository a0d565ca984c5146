// gettext PO and MO readers. Both are strict: a catalogue that does not read
// cleanly is refused as a whole, so the caller falls back to English rather
// than showing a half-translated interface.
#include "core/base/catalogue.h"

#include "core/base/text_utils.h"
#include <fmt/format.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <utility>

#include "core/base/utf8_path.h"
namespace tovrelle {
namespace {

constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";
constexpr char CONTEXT_SEPARATOR = '\x04';

// Binary mode matters for MO files: their tables hold byte offsets, which newline conversion on
// Windows would shift. An empty file gives an empty string, not an error, because only the failbit
// of contents is set and that is not tested.
std::string read_whole_file(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    if (!stream) throw CatalogueError(fmt::format("impossible d'ouvrir {}", path_to_utf8(path)));
    std::ostringstream contents;
    contents << stream.rdbuf();
    if (stream.bad()) throw CatalogueError(fmt::format("lecture impossible de {}", path_to_utf8(path)));
    return std::move(contents).str();
}

// ---- PO -----------------------------------------------------------------

[[noreturn]] void fail_at(size_t line_number, std::string_view reason) {
    throw CatalogueError(fmt::format("ligne {} : {}", line_number, reason));
}

// Returns -1 for anything but a hex digit, so one function both tests and converts.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes one C-style quoted string; only blanks may follow the closing quote.
std::string parse_quoted(std::string_view text, size_t line_number) {
    text = trim_blanks_view(text);
    if (text.empty() || text.front() != '"') fail_at(line_number, "chaîne entre guillemets attendue");
    std::string out;
    size_t i = 1;
    for (;;) {
        // The closing quote is the only normal way out of the loop, so running out of text means
        // the string was never closed.
        if (i >= text.size()) fail_at(line_number, "chaîne non terminée");
        const char c = text[i++];
        if (c == '"') break;
        if (c != '\\') {
            out += c;
            continue;
        }
        // A backslash as the last character has nothing to escape; without this test the read
        // below would go past the end.
        if (i >= text.size()) fail_at(line_number, "chaîne non terminée");
        const char escaped = text[i++];
        switch (escaped) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case 'a': out += '\a'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'v': out += '\v'; break;
            case '\\': out += '\\'; break;
            case '"': out += '"'; break;
            case '\'': out += '\''; break;
            case '?': out += '?'; break;
            case 'x': {
                int value = 0;
                int digits = 0;
                // Takes two digits at most, unlike C, which takes as many as follow: \x414 gives
                // "A" and then a plain "4".
                while (digits < 2 && i < text.size() && hex_value(text[i]) >= 0) {
                    value = value * 16 + hex_value(text[i++]);
                    ++digits;
                }
                if (digits == 0) fail_at(line_number, "séquence \\x sans chiffre");
                out += static_cast<char>(value);
                break;
            }
            default:
                // Octal takes one to three digits: \101 is 1*64 + 0*8 + 1 = 65, "A". Three digits
                // can reach 511, so the mask keeps the low byte and \777 gives 0xFF.
                if (escaped >= '0' && escaped <= '7') {
                    int value = escaped - '0';
                    for (int digits = 1; digits < 3 && i < text.size() && text[i] >= '0' && text[i] <= '7';
                         ++digits)
                        value = value * 8 + (text[i++] - '0');
                    out += static_cast<char>(value & 0xFF);
                    break;
                }
                fail_at(line_number, fmt::format("séquence d'échappement inconnue \\{}", escaped));
        }
    }
    // Here i stands just past the closing quote, so whatever is left is outside the string.
    if (!trim_blanks_view(text.substr(i)).empty()) fail_at(line_number, "texte après la fin de la chaîne");
    return out;
}

// Builds entries from the lines of a PO file. gettext's grammar is token
// based, so blank lines are not separators: an entry ends when the next one
// begins (a comment, msgctxt or msgid after a msgstr) or at the end of text.
class PoParser {
public:
    std::vector<PoEntry> parse(std::string_view text) {
        if (text.starts_with(UTF8_BOM)) text.remove_prefix(UTF8_BOM.size());
        size_t line_number = 0;
        while (!text.empty()) {
            const size_t end = text.find('\n');
            const std::string_view line = text.substr(0, end);
            // The last line may lack a newline. That case needs its own branch: npos + 1 wraps to
            // 0, nothing would be removed and the loop would never end.
            text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
            ++line_number;
            parse_line(trim_blanks_view(line), line_number);
        }
        // No later line closes the last entry, so it is checked and stored here.
        finish_entry(line_number);
        // Moving the entries out leaves the parser spent, while seen_keys_ stays filled; each text
        // needs a new PoParser.
        return std::move(entries_);
    }

private:
    enum class Field { none, context, msgid, msgid_plural, msgstr };

    // Comments are dealt with first, then a switch between active and obsolete lines, and only
    // then the content, which is either a continuation string or a keyword with its string.
    void parse_line(std::string_view line, size_t line_number) {
        if (line.empty()) return;
        bool obsolete_line = false;
        if (line.starts_with("#~")) {
            line.remove_prefix(2);
            if (line.starts_with("|")) return;  // earlier id of an obsolete entry
            line = trim_blanks_view(line);
            if (line.empty()) return;
            obsolete_line = true;
        } else if (line.front() == '#') {
            // A comment after a msgstr belongs to the next entry. The current one must be closed
            // before the flags are read, or "fuzzy" would mark the wrong entry and then be lost in
            // the reset.
            if (!msgstr_.empty()) finish_entry(line_number);
            if (line.starts_with("#,")) read_flags(line.substr(2));
            return;
        }
        // Going from active to obsolete lines, or back, ends the entry. An active entry must have
        // its msgstr by then; an obsolete one may be cut short, since it is dropped anyway.
        if (started_ && obsolete_line != obsolete_) {
            if (!obsolete_ && msgstr_.empty()) fail_at(line_number, "entrée mêlant lignes obsolètes et actives");
            finish_entry(line_number);
        }
        // Kept for start(), which copies it to obsolete_ when this line opens an entry.
        line_obsolete_ = obsolete_line;

        if (line.front() == '"') {
            append_continuation(parse_quoted(line, line_number), line_number);
            return;
        }
        // The keyword stops at a blank or a quote, so msgid"text" reads like msgid "text", and
        // msgstr[0] is taken whole. A keyword with no string fails in parse_quoted, which then
        // gets an empty text.
        size_t keyword_end = 0;
        while (keyword_end < line.size() && !is_blank(line[keyword_end]) && line[keyword_end] != '"')
            ++keyword_end;
        const std::string_view keyword = line.substr(0, keyword_end);
        std::string value = parse_quoted(line.substr(keyword_end), line_number);
        apply_keyword(keyword, std::move(value), line_number);
    }

    void read_flags(std::string_view flags) {
        while (!flags.empty()) {
            // For the last flag comma is npos and substr takes all that is left: " c-format,
            // fuzzy" is tested as "c-format", then "fuzzy".
            const size_t comma = flags.find(',');
            if (trim_blanks_view(flags.substr(0, comma)) == "fuzzy") fuzzy_ = true;
            if (comma == std::string_view::npos) break;
            flags.remove_prefix(comma + 1);
        }
    }

    // Enforces the order msgctxt, msgid, msgid_plural, msgstr within an entry. A msgctxt or msgid
    // that comes after a msgstr closes the finished entry first, so the checks that follow see a
    // clean state.
    void apply_keyword(std::string_view keyword, std::string value, size_t line_number) {
        if (keyword == "msgctxt") {
            if (!msgstr_.empty()) finish_entry(line_number);
            // What is left to refuse is a second msgctxt, or one placed after the msgid of the
            // same entry.
            if (context_ || has_msgid_) fail_at(line_number, "msgctxt inattendu");
            context_ = std::move(value);
            start(Field::context, line_number);
        } else if (keyword == "msgid") {
            if (!msgstr_.empty()) finish_entry(line_number);
            if (has_msgid_) fail_at(line_number, "msgid répété sans msgstr");
            msgid_ = std::move(value);
            has_msgid_ = true;
            start(Field::msgid, line_number);
        } else if (keyword == "msgid_plural") {
            if (!has_msgid_ || plural_ || !msgstr_.empty()) fail_at(line_number, "msgid_plural inattendu");
            plural_ = std::move(value);
            last_ = Field::msgid_plural;
        } else if (keyword == "msgstr") {
            // A plain msgstr is allowed once and only without a plural; plural entries must use
            // the indexed form.
            if (!has_msgid_ || !msgstr_.empty() || plural_)
                fail_at(line_number, "msgstr inattendu");
            msgstr_.push_back(std::move(value));
            last_ = Field::msgstr;
        } else if (keyword.starts_with("msgstr[") && keyword.ends_with("]")) {
            // The prefix takes 7 characters and the bracket 1, hence size - 8. The index is
            // compared as text with the number of forms already read, so after msgstr[0] only
            // msgstr[1] passes: gaps, repeats, "01" and an empty index are refused.
            const std::string_view index = keyword.substr(7, keyword.size() - 8);
            if (!has_msgid_ || !plural_ || index != std::to_string(msgstr_.size()))
                fail_at(line_number, fmt::format("{} inattendu", keyword));
            msgstr_.push_back(std::move(value));
            last_ = Field::msgstr;
        } else {
            fail_at(line_number, fmt::format("mot-clé inconnu « {} »", keyword));
        }
    }

    // Only the first keyword of an entry sets first_line_ and obsolete_. For msgctxt followed by
    // msgid, errors that concern the whole entry thus point at the msgctxt line.
    void start(Field field, size_t line_number) {
        if (!started_) {
            first_line_ = line_number;
            obsolete_ = line_obsolete_;
        }
        started_ = true;
        last_ = field;
    }

    // Adds to the field named by last_. That value is set only once its field has been filled,
    // which is what makes the dereferences and back() valid here. After finish_entry it is none,
    // so a string with no keyword before it is an error.
    void append_continuation(const std::string& piece, size_t line_number) {
        switch (last_) {
            case Field::context: *context_ += piece; break;
            case Field::msgid: msgid_ += piece; break;
            case Field::msgid_plural: *plural_ += piece; break;
            case Field::msgstr: msgstr_.back() += piece; break;
            case Field::none: fail_at(line_number, "chaîne sans mot-clé");
        }
    }

    // Checks and stores the current entry, then resets the state for the next one. It may be
    // called with no entry started, for example after trailing comments; then it only resets.
    void finish_entry(size_t line_number) {
        // Obsolete entries are never used, so their shape does not matter.
        if (started_ && !obsolete_) {
            if (!has_msgid_) fail_at(first_line_, "msgctxt sans msgid");
            if (msgstr_.empty()) fail_at(line_number, "entrée sans msgstr");
            // The key is built before the moves below empty context_ and msgid_. It includes the
            // context, so the same msgid may appear under two contexts but not twice under one.
            if (!seen_keys_.insert(catalogue_key(context_, msgid_)).second)
                fail_at(first_line_, fmt::format("msgid en double « {} »", msgid_));
            entries_.push_back(PoEntry{std::move(context_), std::move(msgid_), std::move(plural_),
                                       std::move(msgstr_), fuzzy_});
        }
        // The reset also runs for obsolete entries, so none of their text leaks into the next one.
        // clear() also gives the moved-from strings and list a known state.
        context_.reset();
        msgid_.clear();
        plural_.reset();
        msgstr_.clear();
        has_msgid_ = false;
        fuzzy_ = false;
        obsolete_ = false;
        started_ = false;
        last_ = Field::none;
    }

    std::vector<PoEntry> entries_;
    // Lives for the whole text: finish_entry does not clear it, so duplicates are found however
    // far apart they are.
    std::set<std::string> seen_keys_;
    std::optional<std::string> context_;
    std::string msgid_;
    std::optional<std::string> plural_;
    // Not empty means the entry already has a translation, which is how the parser knows that the
    // next comment, msgctxt or msgid begins another.
    std::vector<std::string> msgstr_;
    // A separate flag because the header's msgid is an empty string, so msgid_ alone cannot tell
    // whether one was read.
    bool has_msgid_ = false;
    bool fuzzy_ = false;
    bool obsolete_ = false;
    // Describes the line being read, whereas obsolete_ describes the entry it may belong to.
    bool line_obsolete_ = false;
    bool started_ = false;
    size_t first_line_ = 0;
    Field last_ = Field::none;
};

// ---- MO -----------------------------------------------------------------

constexpr uint32_t MO_MAGIC = 0x950412de;
// Seven 32-bit words. The constructor's size check therefore covers the header words that read()
// uses.
constexpr size_t MO_HEADER_SIZE = 28;

// Holds a view, not a copy, so the bytes must outlive the reader. The catalogue returned by read()
// owns its strings and does not depend on them.
class MoReader {
public:
    explicit MoReader(std::string_view bytes) : bytes_(bytes) {
        if (bytes_.size() < MO_HEADER_SIZE) throw CatalogueError("fichier MO tronqué");
        // The same four bytes are tried in both orders; the one that yields the magic number is
        // used by word() for everything after.
        if (read_u32(0, false) == MO_MAGIC) {
            big_endian_ = false;
        } else if (read_u32(0, true) == MO_MAGIC) {
            big_endian_ = true;
        } else {
            throw CatalogueError("signature MO absente");
        }
    }

    Catalogue read() const {
        // Major revisions other than 0 and 1 may lay the file out differently.
        if ((word(4) >> 16) > 1) throw CatalogueError("révision MO non prise en charge");
        // Widened to 64 bits so the bounds checks cannot wrap: a count of 0x20000000 times 8 is
        // 2^32, which would be 0 in 32 bits and pass.
        const uint64_t count = word(8);
        const uint64_t originals = word(12);
        const uint64_t translations = word(16);
        if (originals + count * 8 > bytes_.size() || translations + count * 8 > bytes_.size())
            throw CatalogueError("table MO hors du fichier");
        Catalogue catalogue;
        for (uint64_t i = 0; i < count; ++i) {
            const std::string_view original = string_at(originals + i * 8);
            const std::string_view translation = string_at(translations + i * 8);
            // Plural entries hold "singular\0plural" and their forms the same
            // way; lookups are by the singular and show the first form.
            const std::string_view key = original.substr(0, original.find('\0'));
            const std::string_view first_form = translation.substr(0, translation.find('\0'));
            // The header has an empty id and is skipped. An untranslated entry is skipped too, so
            // its lookup misses and the id itself is shown.
            if (key.empty() || first_form.empty()) continue;
            catalogue.emplace(std::string(key), std::string(first_form));
        }
        return catalogue;
    }

private:
    // Assembles the value from its most significant byte, which sits at offset + 3 in
    // little-endian data and at offset in big-endian data.
    uint32_t read_u32(uint64_t offset, bool big_endian) const {
        if (offset + 4 > bytes_.size()) throw CatalogueError("fichier MO tronqué");
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            // The cast to uint8_t stops a byte of 0x80 or more from being sign-extended where char
            // is signed, which would set the upper bits of value.
            const auto byte = static_cast<uint8_t>(bytes_[offset + (big_endian ? i : 3 - i)]);
            value = (value << 8) | byte;
        }
        return value;
    }

    uint32_t word(uint64_t offset) const { return read_u32(offset, big_endian_); }

    // A descriptor is two words, the length and then the offset of the string. Both are widened to
    // 64 bits, so their sum cannot wrap past the check.
    std::string_view string_at(uint64_t descriptor) const {
        const uint64_t length = word(descriptor);
        const uint64_t offset = word(descriptor + 4);
        if (offset + length > bytes_.size()) throw CatalogueError("chaîne MO hors du fichier");
        return bytes_.substr(offset, length);
    }

    std::string_view bytes_;
    bool big_endian_ = false;
};

}  // namespace

// Context "menu" with id "Open" gives "menu", the EOT byte, then "Open". An empty context still
// adds the separator, so it differs from no context at all.
std::string catalogue_key(const std::optional<std::string>& context, const std::string& msgid) {
    if (!context) return msgid;
    std::string key = *context;
    key += CONTEXT_SEPARATOR;
    key += msgid;
    return key;
}

std::vector<PoEntry> parse_po_entries(std::string_view text) { return PoParser{}.parse(text); }

// The front() below relies on finish_entry, which refuses an active entry without msgstr.
Catalogue parse_po_catalogue(std::string_view text) {
    Catalogue catalogue;
    for (const PoEntry& entry : parse_po_entries(text)) {
        if (entry.msgid.empty()) continue;  // the header describes the file, it translates nothing
        // The first form is what a singular lookup shows; an empty one means
        // "untranslated" and the English id is shown instead.
        const std::string& translation = entry.msgstr.front();
        if (translation.empty()) continue;
        // The parser has already refused repeated keys, so emplace never drops a translation here.
        catalogue.emplace(catalogue_key(entry.context, entry.msgid), translation);
    }
    return catalogue;
}

Catalogue read_po_catalogue(const std::filesystem::path& path) {
    return parse_po_catalogue(read_whole_file(path));
}

Catalogue parse_mo_catalogue(std::string_view bytes) { return MoReader(bytes).read(); }

// The temporary string lives until the full expression ends, long enough for the reader's view of
// it.
Catalogue read_mo_catalogue(const std::filesystem::path& path) {
    return parse_mo_catalogue(read_whole_file(path));
}

}  // namespace tovrelle
