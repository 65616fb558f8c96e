#include "platform/terminal/keys/key_decoder.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <tuple>

#include "platform/pc/cp437.h"
#include "platform/terminal/keys/dos_keys.h"
#include "platform/terminal/keys/kitty_keys.h"
#include "platform/terminal/keys/mouse_reports.h"

namespace platform {
namespace {

constexpr uint8_t esc = 0x1B;

std::string_view params_of(const KeyDecoder& d) {
    return {d.sequence.data(), static_cast<size_t>(d.sequence_length)};
}

// The numbers of "n;m;...", at most `values.size()` of them; false for anything else.
template <size_t n>
bool numbers_of(std::string_view text, std::array<int, n>& values, size_t& count) {
    count = 0;
    int value = -1;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == ';') {
            if (value < 0 || count == n) {
                return false;
            }
            values[count++] = value;
            value = -1;
        } else if (text[i] >= '0' && text[i] <= '9' && value < 100000) {
            value = (value < 0 ? 0 : value) * 10 + (text[i] - '0');
        } else {
            return false;
        }
    }
    return true;
}

// A mode report (ESC [ ? mode ; state $ y, or without the '?' for an ANSI mode): the one on
// the mode of left and right margins noted in `answers`, every one swallowed.
bool take_mode_report(std::string_view params, TerminalAnswers& answers) {
    if (params.empty() || params.back() != '$') {
        return false;
    }
    std::string_view numbers = params.substr(0, params.size() - 1);
    bool dec = !numbers.empty() && numbers[0] == '?';
    std::array<int, 2> values{};
    size_t count = 0;
    if (dec && numbers_of(numbers.substr(1), values, count) && count == 2 && values[0] == 69 &&
        answers.margins_mode < 0) {
        answers.margins_mode = std::min(values[1], 99);
    }
    return true;
}

// A position report on the questions' row (ESC [ row ; column R), the secondary device
// attributes (ESC [ > kind ; version ; ... c) or a mode report, noted in `answers`; false for
// anything else.
bool take_answer(std::string_view params, uint8_t final, TerminalAnswers& answers) {
    if (final == 'y') {
        return take_mode_report(params, answers);
    }
    std::array<int, 4> values{};
    size_t count = 0;
    if (final == 'R' && numbers_of(params, values, count) && count == 2 &&
        values[0] == question_row) {
        if (answers.column_count < static_cast<int>(answers.columns.size())) {
            answers.columns[static_cast<size_t>(answers.column_count++)] =
                static_cast<int16_t>(std::min(values[1], 9999));
        }
        return true;
    }
    if (final == 'c' && !params.empty() && params[0] == '>') {
        if (numbers_of(params.substr(1), values, count) && count >= 2 && !answers.identified) {
            answers.identified = true;
            answers.kind = values[0];
            answers.version = values[1];
        }
        return true;
    }
    return false;
}

// The sequence just finished (ESC, `introducer`, its parameters and `final`) as a key of the
// terminal's entry; false where the entry spells no key so.
bool put_entry_key(const KeyDecoder& d, char introducer, uint8_t final, InputEvents& events) {
    std::array<char, 2 + std::tuple_size_v<decltype(d.sequence)> + 1> whole{};
    whole[0] = static_cast<char>(esc);
    whole[1] = introducer;
    std::string_view params = params_of(d);
    std::copy(params.begin(), params.end(), whole.begin() + 2);
    whole[2 + params.size()] = static_cast<char>(final);
    uint8_t scan = entry_key(d.entry_keys, std::string_view(whole.data(), params.size() + 3));
    if (scan != 0) {
        put_extended(events, scan);
    }
    return scan != 0;
}

void finish_csi(KeyDecoder& d, uint8_t final, InputEvents& events, int64_t now) {
    if (d.overlong) {
        return;
    }
    std::string_view params = params_of(d);
    if (final == '~' && params == "200") {
        d.state = DecoderState::paste;
        d.started_ms = now;
        return;
    }
    if (final == 'u' && !params.empty() && params[0] == '?') {
        d.kitty_answered = true; // the terminal speaks the kitty protocol
        return;
    }
    if (take_answer(params, final, d.answers)) {
        return;
    }
    if (put_sgr_mouse(params, static_cast<char>(final), events)) {
        return;
    }
    if (final == 'u' && d.kitty_keys) {
        put_kitty_key(params, events);
        return;
    }
    if (!put_entry_key(d, '[', final, events)) {
        put_csi_key(params, final, events);
    }
}

void finish_ss3(const KeyDecoder& d, uint8_t final, InputEvents& events) {
    if (!d.overlong && !put_entry_key(d, 'O', final, events)) {
        put_ss3_key(params_of(d), final, events);
    }
}

// A sequence's second counts from the byte that made it one, so a long ESCDELAY cannot eat it.
void begin_sequence(KeyDecoder& d, DecoderState state, int64_t now) {
    d.state = state;
    d.started_ms = now;
    d.sequence_length = 0;
    d.overlong = false;
}

void store(KeyDecoder& d, uint8_t c) {
    if (d.sequence_length < static_cast<int>(d.sequence.size())) {
        d.sequence[static_cast<size_t>(d.sequence_length++)] = static_cast<char>(c);
    } else {
        d.overlong = true;
    }
}

// A byte of a UTF-8 character: the CP437 code of the character it completes, -1 for none (not
// complete yet, broken, or a character CP437 lacks).
int take_utf8(KeyDecoder& d, uint8_t c) {
    if (d.utf8_left > 0) {
        if ((c & 0xC0) == 0x80) {
            d.utf8_value = d.utf8_value << 6 | (c & 0x3Fu);
            if (--d.utf8_left == 0) {
                static constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
                char32_t v = d.utf8_value;
                bool sound =
                    v >= least[d.utf8_length] && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF);
                return sound ? unicode_to_cp437(v) : -1;
            }
            return -1;
        }
        d.utf8_left = 0; // a broken character is dropped; the byte starts afresh
    }
    if ((c & 0xE0) == 0xC0) {
        d.utf8_value = c & 0x1Fu;
        d.utf8_left = 1;
    } else if ((c & 0xF0) == 0xE0) {
        d.utf8_value = c & 0x0Fu;
        d.utf8_left = 2;
    } else if ((c & 0xF8) == 0xF0) {
        d.utf8_value = c & 0x07u;
        d.utf8_left = 3;
    } else {
        return -1; // a stray continuation byte or no UTF-8 at all
    }
    d.utf8_length = d.utf8_left + 1;
    return -1;
}

void put_pasted(InputEvents& events, uint8_t code) {
    events.push_back({.kind = InputKind::code, .code = code, .pasted = true, .mouse = {}});
}

// A byte of pasted text outside any escape sequence.
void take_pasted_text(KeyDecoder& d, uint8_t c, InputEvents& events) {
    if (c < 0x20 || c == 0x7F) {
        d.utf8_left = 0;
        return; // line breaks, tabs and other controls press nothing
    }
    if (c < 0x80) {
        d.utf8_left = 0;
        put_pasted(events, c);
        return;
    }
    if (d.utf8) {
        // 224 reads as the prefix of an extended key: a pasted letter must not become a key.
        if (int code = take_utf8(d, c); code >= 0 && code != 224) {
            put_pasted(events, static_cast<uint8_t>(code));
        }
    }
}

// The byte after an ESC in a paste (or after its intermediate bytes, which are counted: after
// one, '[' and the other introducers are only the sequence's final byte, so ESC # [ 201 ~ does
// not end the paste).
void paste_after_escape(KeyDecoder& d, uint8_t c, int64_t now, InputEvents& events) {
    bool introducer_may_follow = d.sequence_length == 0;
    if (c == '[' && introducer_may_follow) {
        begin_sequence(d, DecoderState::paste_csi, now);
    } else if ((c == 'O' || c == 'N') && introducer_may_follow) {
        d.state = DecoderState::paste_ss3;
    } else if ((c == ']' || c == 'P' || c == '_' || c == '^' || c == 'X') &&
               introducer_may_follow) {
        d.state = DecoderState::paste_string;
    } else if (c >= 0x30 && c <= 0x7E) {
        d.state = DecoderState::paste; // the final byte of a two-byte or longer sequence
    } else if (c >= 0x20 && c <= 0x2F) {
        store(d, c); // an intermediate byte
    } else {
        d.state = DecoderState::paste;
        take_pasted_text(d, c, events);
    }
}

void paste_in_csi(KeyDecoder& d, uint8_t c, InputEvents& events) {
    if (c >= 0x20 && c <= 0x3F) {
        store(d, c);
        return;
    }
    d.state = DecoderState::paste;
    if (c < 0x40 || c > 0x7E) {
        take_pasted_text(d, c, events);
    } else if (c == '~' && !d.overlong && params_of(d) == "201") {
        d.state = DecoderState::ground;
        d.paste_ended = true;
    }
}

void paste_in_ss3(KeyDecoder& d, uint8_t c, InputEvents& events) {
    if (c >= '0' && c <= '9') {
        return;
    }
    d.state = DecoderState::paste;
    if (c < 0x40 || c > 0x7E) {
        take_pasted_text(d, c, events);
    }
}

// A byte of a paste. An escape sequence in it is dropped whole, from its ESC to its final byte
// (to BEL or ESC backslash for a string); a byte that cannot continue the sequence breaks it off
// and stands alone. ESC [ 201 ~ is the one sequence that means something: the end of the paste.
void take_pasted(KeyDecoder& d, uint8_t c, int64_t now, InputEvents& events) {
    d.started_ms = now; // a paste ends when its bytes stop for a while, marker or not
    if (c == esc && d.state != DecoderState::paste_string) {
        d.utf8_left = 0;
        d.state = DecoderState::paste_escape;
        d.sequence_length = 0;
        return;
    }
    switch (d.state) {
    case DecoderState::paste_escape:
        paste_after_escape(d, c, now, events);
        return;
    case DecoderState::paste_csi:
        paste_in_csi(d, c, events);
        return;
    case DecoderState::paste_ss3:
        paste_in_ss3(d, c, events);
        return;
    case DecoderState::paste_string:
        if (c == 0x07) {
            d.state = DecoderState::paste;
        } else if (c == esc) {
            d.state = DecoderState::paste_string_escape;
        }
        return;
    case DecoderState::paste_string_escape:
        // ESC backslash ends the string; any other byte, the string ended unterminated.
        d.state = c == '\\' ? DecoderState::paste : DecoderState::paste_escape;
        if (c != '\\') {
            d.sequence_length = 0;
            paste_after_escape(d, c, now, events);
        }
        return;
    default:
        take_pasted_text(d, c, events);
        return;
    }
}

void ground(KeyDecoder& d, uint8_t c, int64_t now, InputEvents& events) {
    if (c >= 0x80) {
        if (int code = d.utf8 ? take_utf8(d, c) : -1; code >= 0) {
            put_code(events, static_cast<uint8_t>(code));
        }
        return;
    }
    d.utf8_left = 0; // an ASCII byte cuts a character under way short
    switch (c) {
    case esc:
        d.state = DecoderState::escape;
        d.started_ms = now;
        return;
    case 0x7F:
    case 0x08:
        put_code(events, 0x08);
        return;
    case 0x00: // Ctrl+@
        put_extended(events, scan_ctrl_at);
        return;
    case '\n': // Ctrl+Enter, or keypad Enter where the terminal sends LF for it
        put_code(events, d.line_feed_is_enter ? '\r' : '\n');
        return;
    default:
        put_code(events, c);
    }
}

void step(KeyDecoder& d, uint8_t c, int64_t now, InputEvents& events);

// The byte after an ESC.
void after_escape(KeyDecoder& d, uint8_t c, int64_t now, InputEvents& events) {
    if (c == '[') {
        begin_sequence(d, DecoderState::csi, now);
    } else if (c == 'O') {
        begin_sequence(d, DecoderState::ss3, now);
    } else if (c == ']' || c == '_' || c == '^') {
        begin_sequence(d, DecoderState::text, now); // a terminal's reply, swallowed whole
    } else if (c == esc) {
        put_code(events, esc);
        d.started_ms = now; // the second ESC may start a key of its own
    } else if (uint8_t alt = alt_code(c); alt != 0) {
        put_extended(events, alt);
        d.state = DecoderState::ground;
    } else {
        put_code(events, esc);
        d.state = DecoderState::ground;
        ground(d, c, now, events);
    }
}

void in_csi(KeyDecoder& d, uint8_t c, int64_t now, InputEvents& events) {
    if (d.sequence_length == 0 && !d.overlong && c == '[') {
        d.state = DecoderState::linux_fkey;
    } else if (d.sequence_length == 0 && !d.overlong && c == 'M') {
        d.state = DecoderState::mouse;
    } else if (c >= 0x20 && c <= 0x3F) {
        store(d, c);
    } else if (c >= 0x40 && c <= 0x7E) {
        d.state = DecoderState::ground;
        finish_csi(d, c, events, now);
    } else {
        d.state = DecoderState::ground; // a broken sequence: dropped, the byte stands alone
        ground(d, c, now, events);
    }
}

void in_ss3(KeyDecoder& d, uint8_t c, int64_t now, InputEvents& events) {
    if (c >= '0' && c <= '9') {
        store(d, c);
    } else if (c >= 0x40 && c <= 0x7E) {
        finish_ss3(d, c, events);
        d.state = DecoderState::ground;
    } else {
        d.state = DecoderState::ground;
        ground(d, c, now, events);
    }
}

void in_linux_fkey(KeyDecoder& d, uint8_t c, int64_t now, InputEvents& events) {
    if (c >= 0x40 && c <= 0x7E) {
        d.state = DecoderState::ground;
        put_linux_console_key(c, events);
    } else {
        d.state = DecoderState::ground;
        ground(d, c, now, events);
    }
}

void in_text(KeyDecoder& d, uint8_t c, int64_t now, InputEvents& events) {
    if (d.state == DecoderState::text) {
        if (c == 0x07) { // BEL, like ESC \ below, ends it
            d.state = DecoderState::ground;
        } else if (c == esc) {
            d.state = DecoderState::text_escape;
        }
    } else if (c == '\\') {
        d.state = DecoderState::ground;
    } else { // the string ended unterminated: this ESC begins something new
        d.state = DecoderState::escape;
        d.started_ms = now;
        step(d, c, now, events);
    }
}

void step(KeyDecoder& d, uint8_t c, int64_t now, InputEvents& events) {
    switch (d.state) {
    case DecoderState::ground:
        ground(d, c, now, events);
        return;
    case DecoderState::escape:
        after_escape(d, c, now, events);
        return;
    case DecoderState::csi:
        in_csi(d, c, now, events);
        return;
    case DecoderState::ss3:
        in_ss3(d, c, now, events);
        return;
    case DecoderState::linux_fkey:
        in_linux_fkey(d, c, now, events);
        return;
    case DecoderState::mouse:
        // The three bytes are taken as they are, whatever they look like.
        d.sequence[static_cast<size_t>(d.sequence_length++)] = static_cast<char>(c);
        if (d.sequence_length == 3) {
            d.state = DecoderState::ground;
            const uint8_t report[3] = {static_cast<uint8_t>(d.sequence[0]),
                                       static_cast<uint8_t>(d.sequence[1]),
                                       static_cast<uint8_t>(d.sequence[2])};
            put_x10_mouse(report, events);
        }
        return;
    case DecoderState::paste:
    case DecoderState::paste_escape:
    case DecoderState::paste_csi:
    case DecoderState::paste_ss3:
    case DecoderState::paste_string:
    case DecoderState::paste_string_escape:
        take_pasted(d, c, now, events);
        return;
    case DecoderState::text:
    case DecoderState::text_escape:
        in_text(d, c, now, events);
        return;
    }
}

} // namespace

KeyDecoder make_key_decoder(bool utf8, int escape_delay_ms) {
    KeyDecoder d{};
    d.escape_delay_ms = escape_delay_ms < 0 ? default_escape_delay_ms : escape_delay_ms;
    d.utf8 = utf8;
    d.state = DecoderState::ground;
    return d;
}

void decode_time(KeyDecoder& d, int64_t now_ms, InputEvents& events) {
    int64_t deadline = decoder_deadline(d);
    if (deadline < 0 || now_ms < deadline) {
        return;
    }
    if (d.state == DecoderState::escape) {
        put_code(events, esc);
    }
    // An unfinished sequence is dropped whole; a paste whose end marker never came ends.
    d.state = DecoderState::ground;
}

int64_t decoder_deadline(const KeyDecoder& d) {
    switch (d.state) {
    case DecoderState::ground:
        return -1;
    case DecoderState::escape:
        return d.started_ms + d.escape_delay_ms;
    default:
        return d.started_ms + sequence_timeout_ms;
    }
}

void decode_bytes(KeyDecoder& d, const uint8_t* bytes, size_t count, int64_t now_ms,
                  InputEvents& events) {
    decode_time(d, now_ms, events);
    constexpr std::string_view paste_end = "\x1b[201~";
    for (size_t i = 0; i < count; ++i) {
        step(d, bytes[i], now_ms, events);
        if (d.paste_ended) {
            d.paste_ended = false;
            // Another end marker in the same read: the first was the pasted text's own (a
            // terminal that passes ESC through in a paste), and what lies between is pasted too.
            std::string_view rest(reinterpret_cast<const char*>(bytes + i + 1), count - i - 1);
            if (rest.find(paste_end) != std::string_view::npos) {
                d.state = DecoderState::paste;
            }
        }
    }
}

} // namespace platform
