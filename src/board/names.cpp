/*
 * Decides whether a player's name may stand on the board, and brings it to one spelling. The text
 * is checked as UTF-8, normalized, counted, checked character by character and compared with the
 * reserved names, in that order. The caller's string is rewritten only when all of this passes; a
 * refusal returns the reason and leaves it as it was.
 */
#include "board/names.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <array>

namespace dw::board {

namespace {

// Names a player could pass off as the board speaking.
constexpr std::array kReserved = {"admin",     "administrator", "moderator", "mod",      "drizzlewick",
                                  "board",     "server",        "system",    "root",     "official",
                                  "anonymous", "nobody",        "null",      "undefined"};

}  // namespace

std::optional<std::string> refuseName(std::string& name) {
    constexpr const char* kRule = "a name has 1 to 16 letters, digits, spaces, '-' or '_'";
    const auto text = icu::UnicodeString::fromUTF8(name);
    // fromUTF8 puts U+FFFD in place of bytes that are not UTF-8.
    std::string back;
    text.toUTF8String(back);
    if (back != name) {
        return std::string("the name is not UTF-8 text");
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) {
        return std::string("the board cannot read names just now");
    }
    const icu::UnicodeString normal = nfc->normalize(text, status);
    if (U_FAILURE(status)) {
        return std::string(kRule);
    }
    // Counted after normalizing, in code points: an e followed by a combining acute accent is two
    // before and one after. A mark that doesn't merge with its letter stays, and is refused below.
    const int count = normal.countChar32();
    if (count < 1 || count > 16) {
        return std::string(kRule);
    }
    for (int i = 0; i < normal.length(); i = normal.moveIndex32(i, 1)) {
        const UChar32 c = normal.char32At(i);
        if (!u_isalpha(c) && u_charType(c) != U_DECIMAL_DIGIT_NUMBER && c != ' ' && c != '-' && c != '_') {
            return std::string(kRule);
        }
    }
    // Folding is done on a copy, so the name kept has the player's own capitals.
    icu::UnicodeString folded = normal;
    folded.foldCase();
    for (const char* reserved : kReserved) {
        if (folded == icu::UnicodeString(reserved)) {
            return "the name \"" + std::string(reserved) + "\" is kept for the board";
        }
    }
    name.clear();
    normal.toUTF8String(name);
    return std::nullopt;
}

}  // namespace dw::board
