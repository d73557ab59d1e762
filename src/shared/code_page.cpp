/*
 * Converts text between UTF-8 and the single-byte code pages 1252 and 437. Going out, Encode
 * decodes one character at a time and asks the page's lookup function for its byte, putting '?'
 * and raising a flag where there is none. Coming back, each 1252 byte is turned into its character
 * and written as UTF-8. Both directions of 1252 share one table, so they cannot drift apart.
 */
#include "shared/code_page.h"

#include <algorithm>
#include <iterator>

namespace zarnith {

namespace {

// Windows-1252 characters 0x80..0x9F; 0 where the code page has none (the byte maps to
// the control character of the same value, as Windows does).
constexpr char32_t kCp1252High[32] = {
    0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

// Code page 437 for 0x80..0xFF, the OEM code page of a western system.
constexpr char32_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// The byte of a character in the code page, or -1 when the page lacks it.
int Cp1252Byte(char32_t c) {
    // Outside 0x80..0x9F the page's bytes equal the character numbers, so only that range needs
    // the table.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
    // The position in the table gives the byte: the trade mark sign 0x2122 is at index 25, so its
    // byte is 0x80 + 25 = 0x99.
    auto high = std::find(std::begin(kCp1252High), std::end(kCp1252High), c);
    return high != std::end(kCp1252High) ? 0x80 + static_cast<int>(high - kCp1252High) : -1;
}

int Cp437Byte(char32_t c) {
    // Only ASCII maps to itself here; the whole upper half goes through the table, so 0x00E9 at
    // index 2 becomes byte 0x82.
    if (c < 0x80) return static_cast<int>(c);
    auto high = std::find(std::begin(kCp437High), std::end(kCp437High), c);
    return high != std::end(kCp437High) ? 0x80 + static_cast<int>(high - kCp437High) : -1;
}

// UTF-8 text in a code page's bytes; what the page lacks (and broken UTF-8) becomes '?'.
std::string Encode(const std::string& utf8, int (*byteOf)(char32_t), bool& usedDefaultChar) {
    usedDefaultChar = false;
    std::string bytes;
    for (std::size_t i = 0; i < utf8.size();) {
        unsigned char lead = static_cast<unsigned char>(utf8[i]);
        // The lead byte's top bits tell the sequence's length: 110 two bytes, 1110 three, 11110
        // four. A stray continuation byte (10...) gets 0.
        std::size_t length = lead < 0x80       ? 1
                             : lead >> 5 == 6  ? 2
                             : lead >> 4 == 14 ? 3
                             : lead >> 3 == 30 ? 4
                                               : 0;
        // Only one byte is skipped, so decoding picks up again at the next one. Text ending in a
        // cut-off E2 82 therefore gives two '?'.
        if (length == 0 || i + length > utf8.size()) {
            bytes += '?';
            usedDefaultChar = true;
            ++i;
            continue;
        }
        // The mask strips the length bits from the lead byte, and each further byte adds six bits:
        // E2 82 AC gives 2, then 0x82, then 0x20AC, the euro sign. A single byte is taken whole,
        // since the mask for length 1 would drop bit 6.
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (utf8[i + k] & 0x3F);
        i += length;
        const int byte = byteOf(c);
        if (byte < 0) usedDefaultChar = true;
        bytes += byte < 0 ? '?' : static_cast<char>(byte);
    }
    return bytes;
}

// The reverse of the decoding in Encode, using the shortest form that fits: 0xE9 becomes C3 A9.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

// The flag is reset on every call, so it speaks for this text alone. Any page other than Cp437 is
// treated as 1252.
std::string Utf8ToCodePage(const std::string& utf8, AnsiPage page, bool& usedDefaultChar) {
    return Encode(utf8, page == AnsiPage::Cp437 ? Cp437Byte : Cp1252Byte, usedDefaultChar);
}

std::string Cp1252ToUtf8(const std::string& ansi) {
    std::string utf8;
    for (char byte : ansi) {
        unsigned char b = static_cast<unsigned char>(byte);
        // Every byte yields a character, so this direction has no failure to report. Byte 0x80
        // takes table entry 0, while 0xE9 stands for itself.
        AppendUtf8(utf8, b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : b);
    }
    return utf8;
}

}  // namespace zarnith
