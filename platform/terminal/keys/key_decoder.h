#pragma once
// The key decoder: terminal input bytes, and the time they arrived, to input events (console
// codes in the DOS convention, and mouse reports, see input_event.h). The byte state machine
// lives here; what a finished sequence means is dos_keys', kitty_keys' and mouse_reports'
// business. Pure: the clock is passed in, so tests need no sleeping.

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/terminal/keys/answers.h"
#include "platform/terminal/keys/dos_keys.h"
#include "platform/terminal/keys/input_event.h"

namespace platform {

// A lone Esc: nothing followed it this long. Where the caller knows nothing of the link, the
// delay that holds over a network (the session works the delay out from the environment).
constexpr int default_escape_delay_ms = 50;
constexpr int sequence_timeout_ms = 1000; // a sequence under way must finish this soon

enum class DecoderState : uint8_t {
    ground,      // between keys
    escape,      // after ESC
    csi,         // after ESC [
    ss3,         // after ESC O
    linux_fkey,  // after ESC [ [ (the Linux console's F1-F5)
    mouse,       // the three bytes of a mouse report in the old form (after ESC [ M)
    text,        // inside an operating system command or other control string (ESC ], ESC _, ESC ^)
    text_escape, // an ESC inside such a string: ESC \\ ends it
    paste,       // between the bracketed-paste markers ESC [ 200 ~ and ESC [ 201 ~
    // Inside a paste: an escape sequence in the pasted text, dropped whole.
    paste_escape,        // after ESC (and any intermediate bytes)
    paste_csi,           // after ESC [ (ESC [ 201 ~ ends the paste)
    paste_ss3,           // after ESC O or ESC N
    paste_string,        // after ESC ], ESC P, ESC _, ESC ^ or ESC X, up to BEL or ESC backslash
    paste_string_escape, // an ESC inside such a string
};

struct KeyDecoder {
    int escape_delay_ms;     // how long a lone Esc waits for what may follow it
    bool utf8;               // input is UTF-8; otherwise bytes 0x80-0xFF are dropped
    bool line_feed_is_enter; // LF is Enter (13): the terminal sends it for keypad Enter
    DecoderState state;
    int64_t started_ms; // when the ESC (or the byte after it) of the sequence under way arrived
    std::array<char, 32> sequence; // parameter and intermediate bytes of the sequence
    int sequence_length;
    bool overlong;       // the sequence outgrew `sequence`: it is swallowed at its end
    char32_t utf8_value; // a UTF-8 character under way
    int utf8_left;       // continuation bytes it still needs
    int utf8_length;     // bytes it has in all

    // Bracketed paste. Pasted text gives its printable characters as events marked `pasted`
    // (controls, line breaks and escape sequences dropped, so a paste never presses a key); the
    // reader decides whether it takes them. An end marker followed by another in the same read
    // is taken as part of the pasted text.
    bool paste_ended; // the end marker just came

    // The kitty keyboard protocol. `kitty_answered` is set when the terminal answers the
    // query (ESC [ ? flags u); the session then asks for disambiguated keys and sets
    // `kitty_keys`: Esc and the Ctrl and Alt combinations come as ESC [ code ; mods u.
    bool kitty_answered;
    bool kitty_keys;

    // The answers to the session's questions, never keys (see answers.h).
    TerminalAnswers answers;

    // The keys the terminal's entry spells, read before the built-in table (none: only that).
    EntryKeys entry_keys;
};

// A decoder in its start state (legacy keys). `escape_delay_ms` < 0 takes the default.
KeyDecoder make_key_decoder(bool utf8, int escape_delay_ms);

// Feeds `count` bytes that arrived at `now_ms`; the events they complete are appended to
// `events`. What a byte cannot finish waits for more input or for the clock.
void decode_bytes(KeyDecoder& decoder, const uint8_t* bytes, size_t count, int64_t now_ms,
                  InputEvents& events);

// Lets the clock run to `now_ms` with no input: a lone Esc whose delay is over is delivered,
// a sequence whose time is over is discarded.
void decode_time(KeyDecoder& decoder, int64_t now_ms, InputEvents& events);

// When decode_time must next be called (milliseconds, the clock of decode_bytes); -1 when the
// decoder waits for nothing but input.
int64_t decoder_deadline(const KeyDecoder& decoder);

} // namespace platform
