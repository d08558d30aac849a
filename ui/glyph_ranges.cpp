#include "ui/glyph_ranges.hpp"

namespace vokra_ui {

namespace {

// Keep in step with the letters ui/fonts/make-fonts keeps in the Inter files.
const ImWchar ranges[] = {
    0x0020, 0x007E,  // Basic Latin
    0x00A0, 0x024F,  // Latin-1 Supplement, Latin Extended-A and -B
    0x0300, 0x036F,  // combining diacritical marks
    0x0370, 0x03FF,  // Greek and Coptic
    0x0400, 0x052F,  // Cyrillic and its supplement
    0x1E00, 0x1EFF,  // Latin Extended Additional
    0x2000, 0x206F,  // general punctuation: – — ‘ ’ “ ” • … ·
    0x20A0, 0x20CF,  // currency signs
    0x2100, 0x214F,  // letter-like symbols
    0x2190, 0x21FF,  // arrows: → ↻
    0x2200, 0x22FF,  // mathematical operators
    0x25A0, 0x25FF,  // geometric shapes
    0xFFFD, 0xFFFD,  // the replacement character (drawn by the kit)
    0,
};

}  // namespace

const ImWchar* glyph_ranges() { return ranges; }

bool in_glyph_ranges(unsigned code_point) {
    for (const ImWchar* r = ranges; r[0] != 0; r += 2)
        if (code_point >= r[0] && code_point <= r[1]) return true;
    return false;
}

}  // namespace vokra_ui
