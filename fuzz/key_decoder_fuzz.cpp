// Any terminal input, split into chunks at any times, through the key decoder. Every code it
// delivers must be a key a PC keyboard can give (an extended key as 0 and a scan code of the
// PC's table, the pair never split between calls); where the chunks fall must not matter, only
// when the bytes arrive (but for a paste's second end marker, which is read within its read); a
// terminal reply or other unknown sequence that arrives between keys must vanish whole; and once
// the clock has run on, no sequence may still be waiting.
//
// Input: one byte of settings (bit 0: UTF-8; bits 1-3: the lone-Esc delay), then records of a
// header byte (low nibble: chunk length 0-15, 0 is a clock tick without input; high nibble: the
// time since the last record) and the chunk's bytes. The last byte of the input also picks where
// a reply is slipped in and which.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/terminal/keys/key_decoder.h"

namespace {

using fuzz::require;
using Codes = std::vector<uint8_t>;

// Not 0: with no delay an Esc stands alone as soon as a read ends, so there the cuts do matter.
constexpr std::array<int, 10> escape_delays = {1, 2, 10, 25, 50, 100, 999, 1000, 1500, 5000};
constexpr std::array<int64_t, 16> gaps_ms = {0,  0,  1,  2,  9,   10,   24,   25,
                                             26, 49, 50, 51, 999, 1000, 1001, 20000};

// What terminals send that is no key: replies to queries, focus reports, the marks around a
// paste, and sequences no keyboard makes. (Mouse reports are events of their own.)
constexpr std::string_view replies[] = {
    "\x1b[?1;2c",
    "\x1b[>0;276;0c",
    "\x1b[12;34R",
    "\x1b[I",
    "\x1b[O",
    "\x1b[200~\x1b[201~", // a paste that gives nothing (a paste starts a state of its own)
    "\x1b[201~",
    "\x1b[99~",
    "\x1b[1;99A",
    "\x1b[99999999999A",
    "\x1b[8;25;80t",
    "\x1b[?2026;2$y",
    "\x1b[?69;2$y",
    "\x1b[4;0$y",
    "\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20~",
    "\x1b[[Z",
    "\x1b]11;rgb:0000/0000/0000\x1b\\",
    "\x1b]10;rgb:aaaa/aaaa/aaaa\x07",
    "\x1b_Gi=1;OK\x1b\\",
};

struct Chunk {
    int64_t at;
    std::vector<uint8_t> bytes; // empty: the clock moves on without input
};

// The scan codes of the PC keyboard's extended keys (the second code after a 0).
bool pc_scan_code(uint8_t scan) {
    return scan == 0x01 || scan == 0x03 || (scan >= 0x0E && scan <= 0x1C) ||
           (scan >= 0x1E && scan <= 0x29) || (scan >= 0x2B && scan <= 0x35) || scan == 0x37 ||
           (scan >= 0x3B && scan <= 0x44) || (scan >= 0x47 && scan <= 0xA6);
}

// The events of one call: ordinary codes, 0 only as the first of a complete pair, a pasted code
// never part of an extended key, and a control key a control code.
void require_keys(const platform::InputEvents& events) {
    for (size_t i = 0; i < events.size(); ++i) {
        const platform::InputEvent& e = events[i];
        if (e.kind == platform::InputKind::mouse) {
            require(!e.pasted && e.mouse.x >= 0 && e.mouse.y >= 0 &&
                        e.mouse.button <= platform::MouseButton::wheel_down,
                    "a mouse event is on a cell and names a button");
        } else if (e.kind == platform::InputKind::control_key) {
            require(e.code >= 1 && e.code < 0x20 && !e.pasted, "a control key is a control code");
        } else if (e.pasted) {
            require(e.code != 0 && e.code != 224, "a pasted code reads as no extended key");
        } else if (e.code == 0) {
            require(i + 1 < events.size(), "an extended key comes whole from one call");
            require(events[i + 1].kind == platform::InputKind::code && !events[i + 1].pasted &&
                        pc_scan_code(events[i + 1].code),
                    "an extended key has a PC scan code");
            ++i;
        }
    }
}

// The codes the session reads of `events`: pasted ones only in a text field, control keys that
// are signals (Ctrl+C, Ctrl+Z, Ctrl+\) none.
void append(Codes& all, const platform::InputEvents& events, bool text_field) {
    for (const platform::InputEvent& e : events) {
        if (e.kind == platform::InputKind::mouse) {
            const platform::MouseEvent& m = e.mouse;
            all.insert(all.end(), {0xFF, static_cast<uint8_t>(m.x), static_cast<uint8_t>(m.y),
                                   static_cast<uint8_t>(m.button),
                                   m.pressed ? uint8_t{1} : uint8_t{0}, m.modifiers});
            continue;
        }
        bool signal = e.kind == platform::InputKind::control_key &&
                      (e.code == 3 || e.code == 26 || e.code == 28);
        if (!signal && (!e.pasted || text_field)) {
            all.push_back(e.code);
        }
    }
}

bool between_keys(const platform::KeyDecoder& d) {
    return d.state == platform::DecoderState::ground && d.utf8_left == 0;
}

// Feeds the chunks as they come, one call each; with `one_by_one` every byte gets a call of
// its own. With `reply` not empty, it arrives together with chunk `slip_at` if the decoder is
// between keys then (`slipped` says whether it was).
// How the session has set the decoder up (the kitty protocol's keys) and reads it (in a text
// field, which takes a paste, or not).
struct Setup {
    bool utf8;
    int delay;
    bool text_field;
    bool kitty_keys;
};

Codes decode(const std::vector<Chunk>& chunks, const Setup& setup, bool one_by_one,
             std::string_view reply, size_t slip_at, bool* slipped) {
    platform::KeyDecoder d = platform::make_key_decoder(setup.utf8, setup.delay);
    d.kitty_keys = setup.kitty_keys;
    Codes all;
    platform::InputEvents codes;
    int64_t now = 0;
    for (size_t k = 0; k < chunks.size(); ++k) {
        const Chunk& chunk = chunks[k];
        now = chunk.at;
        if (!reply.empty() && k == slip_at) {
            codes.clear();
            platform::decode_time(d, now, codes);
            append(all, codes, setup.text_field);
            if (between_keys(d)) {
                codes.clear();
                platform::decode_bytes(d, reinterpret_cast<const uint8_t*>(reply.data()),
                                       reply.size(), now, codes);
                require(codes.empty(), "a reply between keys delivers nothing");
                require(between_keys(d), "a reply between keys ends between keys");
                *slipped = true;
            }
        }
        if (chunk.bytes.empty()) {
            codes.clear();
            platform::decode_time(d, now, codes);
            require_keys(codes);
            append(all, codes, setup.text_field);
            continue;
        }
        size_t step = one_by_one ? 1 : chunk.bytes.size();
        for (size_t i = 0; i < chunk.bytes.size(); i += step) {
            codes.clear();
            platform::decode_bytes(d, chunk.bytes.data() + i, step, now, codes);
            require_keys(codes);
            append(all, codes, setup.text_field);
        }
        bool waiting = platform::decoder_deadline(d) >= 0;
        require(waiting == (d.state != platform::DecoderState::ground),
                "the decoder waits for the clock exactly while a sequence is under way");
    }
    codes.clear();
    platform::decode_time(d, now + platform::sequence_timeout_ms + 10000, codes);
    require_keys(codes);
    append(all, codes, setup.text_field);
    require(d.state == platform::DecoderState::ground && platform::decoder_deadline(d) < 0,
            "once the clock has run on, nothing is left waiting");
    return all;
}

// Whether a paste's end marker is followed by another anywhere after it. Within one read the
// second one makes what lies between pasted text (a terminal that passes ESC through in a
// paste): the one rule that looks at the whole read, so there the cuts may matter.
bool two_paste_ends(const std::vector<Chunk>& chunks) {
    std::string all;
    for (const Chunk& chunk : chunks) {
        all.append(chunk.bytes.begin(), chunk.bytes.end());
    }
    constexpr std::string_view paste_end = "\x1b[201~";
    size_t first = all.find(paste_end);
    return first != std::string::npos && all.find(paste_end, first + 1) != std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    Setup setup = {
        .utf8 = (data[0] & 1) != 0,
        .delay = escape_delays[static_cast<size_t>(data[0] >> 1) % escape_delays.size()],
        .text_field = (data[0] & 0x80) != 0,
        .kitty_keys = (data[0] & 0x40) != 0,
    };
    std::vector<Chunk> chunks;
    int64_t now = 0;
    size_t i = 1;
    while (i < size) {
        uint8_t header = data[i++];
        now += gaps_ms[header >> 4];
        size_t length = std::min<size_t>(header & 15, size - i);
        chunks.push_back({now, std::vector<uint8_t>(data + i, data + i + length)});
        i += length;
    }

    Codes whole = decode(chunks, setup, false, {}, 0, nullptr);
    Codes bytewise = decode(chunks, setup, true, {}, 0, nullptr);
    require(whole == bytewise || two_paste_ends(chunks),
            "where the chunks are cut does not change the keys");

    if (!chunks.empty()) {
        uint8_t pick = data[size - 1];
        size_t slip_at = pick % chunks.size();
        // A reply of the table, or one made up of the input: a private marker, parameters,
        // intermediates and a final byte, which no key has.
        std::string made = "\x1b[";
        made += "<=>?"[pick & 3];
        for (uint8_t byte : chunks[slip_at].bytes) {
            made += static_cast<char>(0x20 + (byte & 0x1F)); // parameters and intermediates
        }
        char final = static_cast<char>(0x40 + (pick % 0x3F));
        if (made[2] == '<' && (final == 'M' || final == 'm')) {
            final = 'N'; // that would be a mouse report, which is an event
        }
        made += final;
        std::string_view reply = (pick & 4) != 0
                                     ? std::string_view(made)
                                     : replies[(pick >> 3) % (sizeof replies / sizeof replies[0])];
        bool slipped = false;
        Codes with_reply = decode(chunks, setup, false, reply, slip_at, &slipped);
        require(!slipped || with_reply == whole, "a reply between keys changes no key");
    }
    return 0;
}
