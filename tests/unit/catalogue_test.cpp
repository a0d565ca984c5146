/*
 * Checks that the PO and MO readers turn translation files into the same map from message key to
 * translation, and that they refuse malformed input with CatalogueError. Tables of named cases
 * feed the parametrized tests: PO cases are literal texts, while MO cases are built in memory, in
 * both byte orders for valid ones and by damaging a valid file for the rest. The agreement tests
 * then compare the two readers on files compiled by msgfmt. The French catalogue of the repository
 * is read the same way, and its translations are also checked for lost or added placeholders.
 */
#include "core/base/catalogue.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "i18n_test_support.h"

namespace tovrelle {
namespace {

using namespace std::string_literals;
using test::build_mo;
using test::put_u32;
using test::read_file;
using test::TempFolder;
using test::write_file;

// The entry with an empty msgid holds the catalogue's metadata, not a translation, so it must not
// appear in the result.
const std::string PO_HEADER =
    "msgid \"\"\n"
    "msgstr \"\"\n"
    "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
    "\"Plural-Forms: nplurals=2; plural=(n > 1);\\n\"\n\n";

// The name also becomes the last part of the test's name, so it must be unique within its suite
// and hold only letters, digits and underscores.
struct PoCase {
    const char* name;
    std::string text;
    Catalogue expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name on a failure,
// where it would otherwise dump the bytes of the struct.
void PrintTo(const PoCase& c, std::ostream* os) { *os << c.name; }

class PoCatalogueReading : public ::testing::TestWithParam<PoCase> {};

TEST_P(PoCatalogueReading, GivesTheTranslationsInUse) {
    EXPECT_EQ(parse_po_catalogue(GetParam().text), GetParam().expected);
}

// A header is an entry whose whole id is empty: multi_line_strings also opens with an empty msgid,
// but its continuation lines give it text, so it is kept. A context is joined to the id with the
// byte 4, which lets "Open" exist twice. Of a plural only msgstr[0] is kept, under the singular
// id. The raw strings pass backslashes through to the parser, so it is the parser that must turn
// octal 101 into 65, "A", and hex 42 into "B".
INSTANTIATE_TEST_SUITE_P(
    Entries, PoCatalogueReading,
    ::testing::Values(
        PoCase{"plain", "msgid \"Open\"\nmsgstr \"Ouvrir\"\n", {{"Open", "Ouvrir"}}},
        PoCase{"header_left_out", PO_HEADER + "msgid \"Open\"\nmsgstr \"Ouvrir\"\n", {{"Open", "Ouvrir"}}},
        PoCase{"multi_line_strings",
               "msgid \"\"\n\"Line one\\n\"\n\"Line two\"\nmsgstr \"\"\n\"Ligne un\\n\"\n  \"Ligne deux\"\n",
               {{"Line one\nLine two", "Ligne un\nLigne deux"}}},
        PoCase{"escapes",
               R"(msgid "a\tb \"q\" c\\d\n")" "\n" R"(msgstr "x\ty \"q\" z\\w\n")" "\n",
               {{"a\tb \"q\" c\\d\n", "x\ty \"q\" z\\w\n"}}},
        PoCase{"octal_and_hex_escapes", R"(msgid "\101\x42")" "\n" R"(msgstr "\x43")" "\n", {{"AB", "C"}}},
        PoCase{"context_keeps_its_own_key",
               "msgctxt \"menu\"\nmsgid \"Open\"\nmsgstr \"Ouvrir le menu\"\n\n"
               "msgid \"Open\"\nmsgstr \"Ouvrir\"\n",
               {{"menu\x04Open", "Ouvrir le menu"}, {"Open", "Ouvrir"}}},
        PoCase{"plural_maps_singular_to_first_form",
               "msgid \"{count} file\"\nmsgid_plural \"{count} files\"\n"
               "msgstr[0] \"{count} fichier\"\nmsgstr[1] \"{count} fichiers\"\n",
               {{"{count} file", "{count} fichier"}}},
        PoCase{"plural_without_first_form_left_out",
               "msgid \"one\"\nmsgid_plural \"many\"\nmsgstr[0] \"\"\nmsgstr[1] \"\"\n", {}},
        PoCase{"fuzzy_used", "#, fuzzy, c-format\nmsgid \"Almost\"\nmsgstr \"Presque\"\n", {{"Almost", "Presque"}}},
        PoCase{"empty_translation_left_out",
               "msgid \"Untranslated\"\nmsgstr \"\"\n\nmsgid \"Open\"\nmsgstr \"Ouvrir\"\n", {{"Open", "Ouvrir"}}},
        PoCase{"obsolete_skipped_even_when_repeating_a_live_id",
               "#, fuzzy\n#~ msgid \"Open\"\n#~ msgstr \"Ancien\"\n\n#~| msgid \"Old\"\n"
               "#~ msgid \"Gone\"\n#~ msgstr \"Parti\"\n\nmsgid \"Open\"\nmsgstr \"Ouvrir\"\n",
               {{"Open", "Ouvrir"}}},
        PoCase{"comments_ignored",
               "# translator\n#. extracted\n#: src/ui/main_window.cpp:12\n#| msgid \"Opn\"\n"
               "msgid \"Open\"\nmsgstr \"Ouvrir\"\n",
               {{"Open", "Ouvrir"}}},
        PoCase{"entries_without_blank_lines",
               "msgid \"A\"\nmsgstr \"a\"\nmsgid \"B\"\nmsgstr \"b\"\n# next\nmsgid \"C\"\nmsgstr \"c\"",
               {{"A", "a"}, {"B", "b"}, {"C", "c"}}},
        PoCase{"crlf_and_byte_order_mark", "\xEF\xBB\xBFmsgid \"Open\"\r\nmsgstr \"Ouvrir\"\r\n\r\n",
               {{"Open", "Ouvrir"}}},
        PoCase{"utf8_kept_as_is", "msgid \"Stop\"\nmsgstr \"Arrêt « tout »\"\n", {{"Stop", "Arrêt « tout »"}}}),
    [](const auto& info) { return std::string(info.param.name); });

struct MalformedCase {
    const char* name;
    std::string text;
};

void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.name; }

class MalformedPo : public ::testing::TestWithParam<MalformedCase> {};

// Only the exception's type is checked, not its message, so the case's name is the sole record of
// which mistake is meant to be caught.
TEST_P(MalformedPo, IsRefused) { EXPECT_THROW(parse_po_catalogue(GetParam().text), CatalogueError); }

// A missing msgstr has to be noticed at two places: when the next msgid begins, and when the text
// ends with the entry still open. A repeated msgid is refused here, while the obsolete entries of
// the suite above may repeat a live one. Plural and plain forms may not be mixed, in either
// direction.
INSTANTIATE_TEST_SUITE_P(
    Texts, MalformedPo,
    ::testing::Values(MalformedCase{"unterminated_string", "msgid \"Open\nmsgstr \"Ouvrir\"\n"},
                      MalformedCase{"unknown_keyword", "msgid \"Open\"\nmsgtxt \"Ouvrir\"\n"},
                      MalformedCase{"msgstr_without_msgid", "msgstr \"Ouvrir\"\n"},
                      MalformedCase{"entry_without_msgstr", "msgid \"Open\"\n\nmsgid \"Stop\"\nmsgstr \"Arrêt\"\n"},
                      MalformedCase{"last_entry_without_msgstr", "msgid \"Open\"\n"},
                      MalformedCase{"repeated_msgid", "msgid \"Open\"\nmsgstr \"a\"\n\nmsgid \"Open\"\nmsgstr \"b\"\n"},
                      MalformedCase{"unknown_escape", "msgid \"Open\\q\"\nmsgstr \"Ouvrir\"\n"},
                      MalformedCase{"text_after_string", "msgid \"Open\" x\nmsgstr \"Ouvrir\"\n"},
                      MalformedCase{"plural_forms_out_of_order",
                                    "msgid \"a\"\nmsgid_plural \"b\"\nmsgstr[1] \"x\"\nmsgstr[0] \"y\"\n"},
                      MalformedCase{"plural_with_plain_msgstr", "msgid \"a\"\nmsgid_plural \"b\"\nmsgstr \"x\"\n"},
                      MalformedCase{"indexed_msgstr_without_plural", "msgid \"a\"\nmsgstr[0] \"x\"\n"},
                      MalformedCase{"string_without_keyword", "\"floating\"\nmsgid \"a\"\nmsgstr \"b\"\n"},
                      MalformedCase{"context_without_msgid", "msgctxt \"menu\"\nmsgstr \"b\"\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The pairs hold the strings as the MO file stores them, with the forms of a plural in one string
// separated by a zero byte; expected holds what the reader makes of them.
struct MoCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> stored;
    Catalogue expected;
};

void PrintTo(const MoCase& c, std::ostream* os) { *os << c.name; }

class MoCatalogueReading : public ::testing::TestWithParam<MoCase> {};

// The reader is not told the byte order and has to work it out from the file itself. The trace
// names the order that failed, since both run under one test name.
TEST_P(MoCatalogueReading, ReadsBothByteOrders) {
    for (const bool big_endian : {false, true}) {
        SCOPED_TRACE(big_endian ? "big-endian" : "little-endian");
        EXPECT_EQ(parse_mo_catalogue(build_mo(GetParam().stored, big_endian)), GetParam().expected);
    }
}

// The s suffix on the plural strings matters: built from a plain literal, a std::string would stop
// at the first zero byte, and the case would still pass without any plural form in the file. A
// catalogue with no strings at all is valid and gives an empty map, not an error.
INSTANTIATE_TEST_SUITE_P(
    Entries, MoCatalogueReading,
    ::testing::Values(
        MoCase{"plain", {{"Open", "Ouvrir"}, {"Stop", "Arrêt"}}, {{"Open", "Ouvrir"}, {"Stop", "Arrêt"}}},
        MoCase{"header_left_out", {{"", "Content-Type: text/plain; charset=UTF-8\n"}, {"Open", "Ouvrir"}},
               {{"Open", "Ouvrir"}}},
        MoCase{"plural_keyed_by_singular",
               {{"{count} file\0{count} files"s, "{count} fichier\0{count} fichiers"s}},
               {{"{count} file", "{count} fichier"}}},
        MoCase{"context_key", {{"menu\x04Open", "Ouvrir le menu"}}, {{"menu\x04Open", "Ouvrir le menu"}}},
        MoCase{"empty_translation_left_out", {{"Open", ""}}, {}},
        MoCase{"empty_catalogue", {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A plain function pointer is enough because the lambdas below capture nothing. Each gets its own
// copy of the valid bytes and returns the damaged ones.
struct MalformedMoCase {
    const char* name;
    std::string (*damage)(std::string valid);
};

void PrintTo(const MalformedMoCase& c, std::ostream* os) { *os << c.name; }

class MalformedMo : public ::testing::TestWithParam<MalformedMoCase> {};

// The undamaged bytes must be read first without error. Otherwise a mistake in build_mo could make
// every damaged case pass for the wrong reason.
TEST_P(MalformedMo, IsRefused) {
    const std::string valid = build_mo({{"Open", "Ouvrir"}, {"Stop", "Arrêt"}});
    ASSERT_NO_THROW(parse_mo_catalogue(valid));
    EXPECT_THROW(parse_mo_catalogue(GetParam().damage(valid)), CatalogueError);
}

// The header is 28 bytes long, so a file cut to 20 ends inside it. The other cases overwrite one
// little-endian field each or cut the end of the string data, leaving the rest valid so that a
// single check is exercised.
INSTANTIATE_TEST_SUITE_P(
    Damage, MalformedMo,
    ::testing::Values(
        MalformedMoCase{"empty", [](std::string) { return std::string(); }},
        MalformedMoCase{"truncated_header", [](std::string bytes) { return bytes.substr(0, 20); }},
        MalformedMoCase{"wrong_magic",
                        [](std::string bytes) {
                            put_u32(bytes, 0, 0x12345678, false);
                            return bytes;
                        }},
        MalformedMoCase{"unknown_major_revision",
                        [](std::string bytes) {
                            // The major revision is the upper sixteen bits of the field, so this
                            // value means major 2, minor 0.
                            put_u32(bytes, 4, 0x00020000, false);
                            return bytes;
                        }},
        MalformedMoCase{"string_count_past_the_end",
                        [](std::string bytes) {
                            // A table entry takes 8 bytes, and 0x20000000 times 8 is exactly 2^32.
                            // In 32-bit arithmetic the table's size would wrap to 0 and pass a
                            // bounds check.
                            put_u32(bytes, 8, 0x20000000, false);
                            return bytes;
                        }},
        MalformedMoCase{"table_offset_past_the_end",
                        [](std::string bytes) {
                            // This is the offset of the translations' table. Two entries take 16
                            // bytes, and 0xFFFFFFF0 plus 16 is again 2^32, so a 32-bit sum would
                            // wrap to 0 and seem to lie inside the file.
                            put_u32(bytes, 16, 0xFFFFFFF0, false);
                            return bytes;
                        }},
        MalformedMoCase{"string_past_the_end",
                        [](std::string bytes) {
                            // With the table of ids right after the 28-byte header, its first
                            // entry has the length at 28 and the offset at 32. Moving "Open" to
                            // two bytes before the end leaves its four bytes running two past it.
                            put_u32(bytes, 28 + 4, static_cast<uint32_t>(bytes.size() - 2), false);
                            return bytes;
                        }},
        MalformedMoCase{"truncated_strings", [](std::string bytes) { return bytes.substr(0, bytes.size() - 8); }}),
    [](const auto& info) { return std::string(info.param.name); });

// A file that cannot be opened must raise the same exception as a malformed one, not give an empty
// catalogue.
TEST(CatalogueFiles, MissingFileIsRefused) {
    TempFolder folder;
    EXPECT_THROW(read_po_catalogue(folder.path() / "absent.po"), CatalogueError);
    EXPECT_THROW(read_mo_catalogue(folder.path() / "absent.mo"), CatalogueError);
}

// The build compiles catalogue_agreement.po with GNU msgfmt (fuzzy entries
// included, as the PO reader includes them) in both byte orders; the test
// reads those on every system, gettext or not.
TEST(CatalogueAgreement, PoReaderMatchesWhatMsgfmtCompiles) {
    const Catalogue from_po = parse_po_catalogue(read_file(TOVRELLE_AGREEMENT_PO));
    // The fixed count keeps the comparison below from passing merely because both readers missed
    // the same entries.
    ASSERT_EQ(from_po.size(), 6u);
    // Looking up through catalogue_key checks that callers build the same context key as the
    // reader does.
    EXPECT_EQ(from_po.at(catalogue_key("menu", "Open")), "Ouvrir le menu");
    EXPECT_EQ(from_po.at("Tab\there \"q\" back\\slash"), "Tab\tici « q » \"q\" barre\\oblique");
    for (const char* endianness : {"little", "big"}) {
        SCOPED_TRACE(endianness);
        const auto mo = std::filesystem::path(TOVRELLE_AGREEMENT_DIR) / (std::string(endianness) + ".mo");
        EXPECT_EQ(read_mo_catalogue(mo), from_po);
    }
}

// ---- the repository's French catalogue ------------------------------------

const std::filesystem::path REPOSITORY_PO =
    std::filesystem::path(TOVRELLE_SOURCE_DIR) / "locales" / "fr" / "LC_MESSAGES" / "base.po";

// Gives the names without their braces, once per occurrence: "{count} of {count}" yields count
// twice. A name must begin with a letter or an underscore, so "{}" and "{0}" are not seen.
std::multiset<std::string> placeholder_names(const std::string& text) {
    static const std::regex placeholder(R"(\{([A-Za-z_][A-Za-z0-9_]*)\})");
    std::multiset<std::string> names;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), placeholder); it != std::sregex_iterator(); ++it)
        names.insert((*it)[1]);
    return names;
}

// Works on the raw entries because the catalogue keeps only the first plural form, and every form
// has to be checked here.
TEST(RepositoryCatalogue, EveryTranslationKeepsThePlaceholdersOfItsMessageId) {
    const auto entries = parse_po_entries(read_file(REPOSITORY_PO));
    ASSERT_FALSE(entries.empty());
    for (const PoEntry& entry : entries) {
        if (entry.msgid.empty()) continue;
        // A plural form may use a name from either the singular or the plural id, so both are
        // gathered. This is a set, as how often a name occurs does not matter for plurals.
        std::set<std::string> allowed;
        for (const auto& name : placeholder_names(entry.msgid)) allowed.insert(name);
        if (entry.msgid_plural)
            for (const auto& name : placeholder_names(*entry.msgid_plural)) allowed.insert(name);
        for (const std::string& translation : entry.msgstr) {
            if (translation.empty()) continue;
            const auto used = placeholder_names(translation);
            if (entry.msgid_plural) {
                // A plural form may leave a number implicit ("un fichier").
                for (const auto& name : used)
                    EXPECT_TRUE(allowed.count(name)) << "msgid \"" << entry.msgid << "\" gains {" << name << "}";
            } else {
                // Without a plural the names must match in number too: dropping, adding or
                // repeating one fails, while changing their order is fine.
                EXPECT_EQ(used, placeholder_names(entry.msgid))
                    << "msgid \"" << entry.msgid << "\" -> \"" << translation << "\"";
            }
        }
    }
}

TEST(RepositoryCatalogue, ReadsAsMsgfmtCompilesIt) {
    // Compiled by the build with fuzzy entries, as the PO reader takes them.
    const auto compiled = std::filesystem::path(TOVRELLE_AGREEMENT_DIR) / "repository.mo";
    // The small agreement file covers chosen cases; this compares every entry really in use.
    EXPECT_EQ(read_mo_catalogue(compiled), parse_po_catalogue(read_file(REPOSITORY_PO)));
}

}  // namespace
}  // namespace tovrelle
