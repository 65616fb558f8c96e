#pragma once
// The bytes of the terminal's sequences: the SGR that sets a look's pen, the glyph in the charset
// as it stands (switching G0 where it must), and how many bytes each takes, for choosing the
// cheapest.

#include <array>
#include <charconv>
#include <string>

#include "platform/terminal/render/look.h"
#include "platform/terminal/render/terminal_state.h"
#include "platform/terminal/terminal_traits.h"

namespace platform::rendering {

// Whether sending `look` needs a charset switch from `dec_graphics`.
bool needs_switch(const Look& look, bool utf8, bool dec_graphics);

// Whether `look` can go out in the pen and charset as they stand.
bool fits_pen(const Look& look, const Pen& pen, bool utf8, bool dec_graphics);

// The bytes of the glyph alone, in the charset as it stands.
int glyph_bytes(const Look& look, bool utf8, bool dec_graphics);

constexpr int digits(int n) { return n < 10 ? 1 : n < 100 ? 2 : 3; }

// The bytes of "ESC [ n final" with n left out where it is 1.
constexpr int csi_bytes(int n) { return n == 1 ? 3 : 3 + digits(n); }

// A short sequence built on the stack: the cursor moves.
struct Sequence {
    std::array<char, 32> text;
    int size = 0;
    void add(char c) { text[static_cast<size_t>(size++)] = c; }
    void add(const char* s) {
        while (*s != '\0') {
            add(*s++);
        }
    }
    void add_number(int n) {
        auto result = std::to_chars(&text[static_cast<size_t>(size)], text.data() + text.size(), n);
        size = static_cast<int>(result.ptr - text.data());
    }
    // "ESC [ n final", with n left out where it is 1 (the default).
    void add_csi(int n, char final) {
        add("\x1b[");
        if (n != 1) {
            add_number(n);
        }
        add(final);
    }
    void append(const Sequence& other) {
        for (int i = 0; i < other.size; ++i) {
            add(other.text[static_cast<size_t>(i)]);
        }
    }
};

void append_number(std::string& out, int n);

// Sets the pen for `look`, sending only the parameters that change.
void append_sgr(const Look& look, ColourProfile colours, Pen& pen, std::string& out);

// The look whose pen an erase (ED, EL, ECH, a scroll) filling with `blank`'s background goes
// with: `blank` itself, or where the terminal's erase leaves the default foreground rather than
// the pen's, the default foreground (and no bold), so that the erased cells hold the same
// foreground there as on other terminals (it shows under a block cursor).
Look erase_look(Look blank, const TerminalTraits& traits);

// Whether the run of text at the end of `out` (the bytes since the last control byte) holds a
// character beyond ASCII; `before` tells for the bytes sent before `out`.
bool utf8_in_run(const std::string& out, bool before);

// Sends the glyph of `look`; `to_dec` asks for the DEC set where the glyph is in it (UTF-8).
void append_glyph(const Look& look, bool utf8, bool to_dec, TerminalState& shown, std::string& out);

} // namespace platform::rendering
