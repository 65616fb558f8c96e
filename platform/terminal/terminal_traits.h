#pragma once
// What a terminal can show and which of its modes the session turns on. The terminal's own
// entry in the system's terminal database says what it has; one table of terminal families
// refines that with what the entry cannot say, and stands in for the entry where the database
// has none; the operator's TARNWICK_TERMINAL has the last word. Detection is one pure function
// of what was read. Nothing else in the program reads TERM, COLORTERM, NO_COLOR, TMUX, STY,
// ESCDELAY, SSH_CONNECTION, SSH_TTY or TARNWICK_TERMINAL, nor the process tree (the locale
// variables are read by the host's locale).

#include <array>
#include <cstdint>
#include <string>

#include "platform/pc/adapter.h"
#include "platform/terminal/keys/answers.h"
#include "platform/terminal/keys/dos_keys.h"
#include "platform/terminal/terminal_family.h"

namespace platform {

enum class ColourProfile : uint8_t {
    sixteen,     // foregrounds as SGR 30-37 and 90-97, backgrounds 40-47
    eight_bold,  // bright foregrounds as bold with 30-37 (the Linux console)
    true_colour, // the exact VGA palette through SGR 38;2 and 48;2
    monochrome,  // no colour: normal, bold and reverse video (see the renderer)
};

// A set of 7-bit characters.
struct AsciiSet {
    std::array<uint64_t, 2> bits{};
    constexpr bool has(unsigned c) const {
        return c < 128 && ((bits[c >> 6] >> (c & 63)) & 1) != 0;
    }
    constexpr void add(unsigned c) {
        if (c < 128) {
            bits[c >> 6] |= uint64_t{1} << (c & 63);
        }
    }
    constexpr void add_all(const AsciiSet& other) {
        bits[0] |= other.bits[0];
        bits[1] |= other.bits[1];
    }
    bool operator==(const AsciiSet&) const = default;
};

struct TerminalTraits {
    int columns = 80; // the terminal's size in cells (the session fills these in)
    int rows = 25;
    // Glyphs. `utf8`: the terminal takes (and sends) UTF-8, so all 256 CP437 codes go out as
    // their Unicode forms; otherwise 7-bit ASCII, with boxes through the DEC line set where
    // `dec_line_drawing`, else ASCII stand-ins.
    bool utf8 = false;
    ColourProfile colours = ColourProfile::sixteen;
    TerminalFamily family = TerminalFamily::unknown;
    // ESC ( 0 draws lines in the mode the terminal is in (with `utf8`: in UTF-8 mode too).
    // False on the Linux console in UTF-8 mode, which ignores charset switching.
    bool dec_line_drawing = true;
    // The characters that show something else while the DEC line set is selected: they need
    // G0 back to ASCII first. The set's own range (0x5F-0x7E) and what else the terminal's
    // entry maps (tmux and others draw '0' as a block, '+' ',' '-' '.' as arrows).
    AsciiSet line_set_letters = dec_line_set_range();
    // Every character beyond ASCII shows as something else while the DEC line set is selected:
    // GNU screen draws the low byte of its code point from the set (═, U+2550, as 'P'; ░,
    // U+2591, as the control U+0091), so such a character too needs G0 back to ASCII first.
    bool line_set_takes_low_byte = false;

    // Sequences the renderer may rely on to send fewer bytes.
    bool background_colour_erase = true; // ED, EL and ECH fill with the current background
    bool scroll_regions = false;         // DECSTBM with SU/SD (or IND/RI) scroll just the region
    bool erase_characters = false;       // ECH (ESC [ n X)
    // What ED, EL, ECH and the scrolls erase keeps the pen's foreground, which shows where a
    // block cursor stands on a blank; mosh leaves the default one there, so an erase goes with
    // the default foreground where this is false.
    bool erase_keeps_foreground = true;
    // REP (ESC [ n b), and REP after a character beyond ASCII too (tmux: not). A terminal that
    // lacks it while its name claims it (mosh, tmux and GNU screen under another name) would
    // show every row short, so it is used only once the terminal has shown that it draws
    // (`ask_repeat`: the session asks with the first frame), or where the operator says so.
    bool repeat_character = false;
    bool repeat_beyond_ascii = false;
    bool ask_repeat = true;
    // A scroll region narrower than the screen: left and right margins (DECSLRM) in the mode
    // that allows them (DECLRMM, ?69), so that a list beside other windows scrolls alone. Used
    // once the terminal has answered that it has the mode (`ask_margins`: the session asks a
    // terminal whose kind answers such a question without showing it), or where the operator
    // says so.
    bool rectangle_scroll = false;
    bool ask_margins = false;

    // Modes the session turns on, and turns off again on every way out.
    bool keypad_application = false;   // DECKPAM: keypad Enter and digits distinguishable
    bool bracketed_paste = false;      // ESC [ ? 2004 h: pasted text comes between markers
    bool kitty_keyboard_query = false; // ask ESC [ ? u; enable disambiguation when answered
    // Keys the terminal sends in its own way.
    bool keypad_enter_line_feed = false; // LF is keypad Enter (and so Enter), not Ctrl+Enter
    bool mouse = false; // ESC [ ? 1000 h with the SGR form (1006): buttons and the wheel reported
    // The window title can be pushed, set (OSC 0) and popped (XTWINOPS 22, 23): only once the
    // terminal has named its kind (some that say xterm keep no stack of titles, and a title
    // set there would outlive the program).
    bool title = false;
    // The terminal's cursor is shown on the point of attention while the screen's is hidden
    // (the operator's choice, never the terminal's).
    bool show_attention = false;

    static constexpr AsciiSet dec_line_set_range() {
        AsciiSet set;
        for (unsigned c = 0x5F; c < 0x7F; ++c) {
            set.add(c);
        }
        return set;
    }

    bool operator==(const TerminalTraits&) const = default;
};

// What the terminal's entry in the terminal database says it has, as far as the program uses it.
struct TerminalCapabilities {
    bool found = false;                   // the database has an entry for TERM
    int colours = 0;                      // colors; 0 where the entry gives none
    bool direct_colour = false;           // RGB or Tc: 24-bit colour through SGR 38;2 and 48;2
    bool background_colour_erase = false; // bce
    bool erase_characters = false;        // ech
    bool repeat_character = false;        // rep
    bool scroll_regions = false;          // csr, with indn and rin (SU and SD in the region)
    bool keypad_application = false;      // smkx turns on the application keypad (ESC =), kent
    bool line_set = false;                // smacs and acsc: a line-drawing set
    AsciiSet line_set_letters;            // the characters acsc maps
    bool mouse = false;                   // kmous or XM: the terminal reports the mouse
    bool title = false;                   // tsl and fsl: a window title can be set
    bool operator==(const TerminalCapabilities&) const = default;
};

// Reads the entry for `term` from the system's terminal database (as the terminfo library
// finds it: TERMINFO, ~/.terminfo, TERMINFO_DIRS, the system's folders), and from the same
// bytes the keys it spells into `keys` where given. Nothing found where `term` is no plain
// terminal name.
TerminalCapabilities read_terminal_capabilities(const char* term, EntryKeys* keys = nullptr);

// The keys the entry for `term` spells (kich1, kdch1, khome, kend, kpp, knp, the arrows and
// kf1-kf12), those of them that are escape sequences (ESC [ or ESC O) short enough to hold.
EntryKeys read_entry_keys(const char* term);

// The environment detection reads; a null pointer is an unset variable.
struct TerminalEnvironment {
    const char* term = nullptr;
    const char* colorterm = nullptr;
    // ESCDELAY: how long a lone Esc waits for what may follow it, in milliseconds (0-10000); -1
    // where it is unset or not such a number.
    int escape_delay_ms = -1;
    // SSH_CONNECTION or SSH_TTY set and not empty: the keys come over a network.
    bool over_ssh = false;
    // Whether a mosh server is among the program's ancestors (it runs the shell and may have
    // dropped the SSH variables). A question rather than a fact, so that the process tree is read
    // only where ESCDELAY and the SSH variables leave the Esc delay open, and only when the
    // caller asks for the delay; null: no such ancestor.
    bool (*mosh_among_ancestors)() = nullptr;
    const char* no_color = nullptr;
    const char* lc_all = nullptr;
    const char* lc_ctype = nullptr;
    const char* lang = nullptr;
    const char* tmux = nullptr; // set inside tmux, whatever TERM says
    // What the session learns from the terminal device without a round trip: whether it is a
    // Linux virtual console, and if so whether its keyboard is in Unicode mode (which goes with
    // the console's UTF-8 mode). Unknown: as the kernel sets a console up (UTF-8).
    bool linux_virtual_console = false;
    bool console_unicode_known = false;
    bool console_unicode = true;
    // The entry of TERM in the terminal database (not found: the family table stands in), and
    // the keys it spells.
    TerminalCapabilities capabilities{};
    EntryKeys keys{};
    // TARNWICK_TERMINAL: the operator's corrections, as words of the family table's kind.
    const char* terminal_override = nullptr;
    // What the terminal answered to the questions of the first frame; none before it did.
    TerminalAnswers answers{};
    // STY, which GNU screen sets: a terminal that takes left and right margins may still run a
    // multiplexer that does not, and answers for it.
    const char* screen_session = nullptr;
};

// The environment of this process, with the entry for its TERM read from the database (the
// device facts left unknown).
TerminalEnvironment terminal_environment();

// A lone Esc: nothing followed it this long. A terminal on this machine writes a key's sequence
// in one go, so its bytes come together (at worst a few milliseconds apart when the reader was
// scheduled between two writes); over a network they may come apart by a link's jitter.
constexpr int local_escape_delay_ms = 10;
constexpr int network_escape_delay_ms = 50;

// The lone-Esc delay in `environment`: ESCDELAY where set, else the network's delay where the
// keys come over SSH or from a mosh server, else the local one. The process tree is asked last.
int escape_delay_for(const TerminalEnvironment& environment);

// Whether a mosh server is among this process's ancestors (read from /proc).
bool mosh_server_among_ancestors();

// The keys the decoder reads before its built-in table: those the entry spells, then those the
// terminal's family sends in its own way. Pure.
EntryKeys keys_of(const TerminalEnvironment& environment);

// The traits of a terminal in `environment`. Pure. Without answers, what needs no proof; with
// them, what they proved and what the terminal's kind adds or takes away.
TerminalTraits detect_terminal(const TerminalEnvironment& environment);

// The adapter a terminal in `environment` is: monochrome where detection finds no colour
// (NO_COLOR set and not empty, or a colourless TERM such as vt100 or one ending in -mono).
AdapterKind adapter_kind_for(const TerminalEnvironment& environment);

// What is wrong with the words of TARNWICK_TERMINAL (`text`), one message naming each word
// that is not understood and what is; empty where every word is understood. Such words are
// ignored by detection.
std::string terminal_override_problems(const char* text);

// The words TARNWICK_TERMINAL and the family table understand, for messages and the manual.
std::string terminal_override_words();

// Whether TERM names no terminal the program can run on (unset, empty or "dumb").
bool terminal_unusable(const TerminalEnvironment& environment);

} // namespace platform
