// The key decoder: terminal bytes and their arrival times to input events (DOS console codes).

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <vterm.h>

#include "platform/terminal/keys/key_decoder.h"

namespace {

using Codes = std::vector<uint8_t>;
using platform::InputEvent;
using platform::InputEvents;
using platform::InputKind;
using platform::MouseButton;
using platform::MouseEvent;

// The codes of key events, none of them pasted nor a control key for the session to judge.
Codes key_codes(const InputEvents& events) {
    Codes codes;
    for (const InputEvent& e : events) {
        EXPECT_EQ(e.kind, InputKind::code) << "code " << int{e.code};
        EXPECT_FALSE(e.pasted) << "code " << int{e.code};
        codes.push_back(e.code);
    }
    return codes;
}

// Feeds `input` in one read at time 0, then lets the clock run past every deadline.
Codes decode(const std::string& input, bool utf8 = true) {
    platform::KeyDecoder d = platform::make_key_decoder(utf8, -1);
    InputEvents events;
    platform::decode_bytes(d, reinterpret_cast<const uint8_t*>(input.data()), input.size(), 0,
                           events);
    platform::decode_time(d, 10000, events);
    return key_codes(events);
}

// Feeds `input` to `d` split after byte `at`, both parts within the same millisecond, then lets
// the clock run past every deadline.
void feed_split(platform::KeyDecoder& d, const std::string& input, size_t at, InputEvents& events) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(input.data());
    platform::decode_bytes(d, bytes, at, 0, events);
    platform::decode_bytes(d, bytes + at, input.size() - at, 0, events);
    platform::decode_time(d, 10000, events);
}

InputEvents decode_split_events(const std::string& input, size_t at) {
    platform::KeyDecoder d = platform::make_key_decoder(true, -1);
    InputEvents events;
    feed_split(d, input, at, events);
    return events;
}

Codes decode_split(const std::string& input, size_t at) {
    return key_codes(decode_split_events(input, at));
}

struct Case {
    const char* what;
    std::string input;
    Codes codes;
};

const std::vector<Case> key_cases = {
    {"letters", "aA~", {0x61, 0x41, 0x7E}},
    {"Enter, Ctrl+Enter, Backspace both ways, Tab", "\r\n\x7f\x08\t", {13, 10, 8, 8, 9}},
    {"control keys raw mode delivers", "\x01\x1a\x1c\x13\x11\x16", {1, 26, 28, 19, 17, 22}},
    {"Ctrl+@", std::string("\0", 1), {0, 0x03}},
    {"Up Down Right Left, CSI", "\x1b[A\x1b[B\x1b[C\x1b[D", {0, 0x48, 0, 0x50, 0, 0x4D, 0, 0x4B}},
    {"Up Down Right Left, SS3", "\x1bOA\x1bOB\x1bOC\x1bOD", {0, 0x48, 0, 0x50, 0, 0x4D, 0, 0x4B}},
    {"Home, every form", "\x1b[H\x1bOH\x1b[1~\x1b[7~", {0, 0x47, 0, 0x47, 0, 0x47, 0, 0x47}},
    {"End, every form", "\x1b[F\x1bOF\x1b[4~\x1b[8~", {0, 0x4F, 0, 0x4F, 0, 0x4F, 0, 0x4F}},
    {"Ins Del PgUp PgDn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {0, 0x52, 0, 0x53, 0, 0x49, 0, 0x51}},
    {"F1-F4, SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS", {0, 0x3B, 0, 0x3C, 0, 0x3D, 0, 0x3E}},
    {"F1-F4, CSI numbers",
     "\x1b[11~\x1b[12~\x1b[13~\x1b[14~",
     {0, 0x3B, 0, 0x3C, 0, 0x3D, 0, 0x3E}},
    {"F1-F5, Linux console",
     "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
     {0, 0x3B, 0, 0x3C, 0, 0x3D, 0, 0x3E, 0, 0x3F}},
    {"F5-F10",
     "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
     {0, 0x3F, 0, 0x40, 0, 0x41, 0, 0x42, 0, 0x43, 0, 0x44}},
    {"F11 F12", "\x1b[23~\x1b[24~", {0, 0x85, 0, 0x86}},
    {"Shift+F3, Shift+F10 (Linux console)", "\x1b[25~\x1b[34~", {0, 0x56, 0, 0x5D}},
    {"Shift+F1 three ways, Shift+F5", "\x1b[1;2P\x1bO2P\x1b[15;2~", {0, 0x54, 0, 0x54, 0, 0x58}},
    {"Ctrl+F1 Alt+F1 Ctrl+F12 Alt+F11",
     "\x1b[1;5P\x1b[1;3P\x1b[24;5~\x1b[23;3~",
     {0, 0x5E, 0, 0x68, 0, 0x8A, 0, 0x8B}},
    {"Ctrl+arrows", "\x1b[1;5A\x1b[1;5B\x1b[1;5D\x1b[1;5C", {0, 0x8D, 0, 0x91, 0, 0x73, 0, 0x74}},
    {"Ctrl+Home End PgUp PgDn Ins Del",
     "\x1b[1;5H\x1b[1;5F\x1b[5;5~\x1b[6;5~\x1b[2;5~\x1b[3;5~",
     {0, 0x77, 0, 0x75, 0, 0x84, 0, 0x76, 0, 0x92, 0, 0x93}},
    {"Alt+Up Alt+Left Alt+Del, Alt before Ctrl",
     "\x1b[1;3A\x1b[1;3D\x1b[3;3~\x1b[1;7A",
     {0, 0x98, 0, 0x9B, 0, 0xA3, 0, 0x98}},
    {"Shift has no code of its own on the arrows and Ins",
     "\x1b[1;2A\x1b[2;2~",
     {0, 0x48, 0, 0x52}},
    {"Shift+Tab, both forms", "\x1b[Z\x1b\t", {0, 0x0F, 0, 0x0F}},
    {"keypad 5", "\x1b[E\x1b[G", {0, 0x4C, 0, 0x4C}},
    {"application keypad: Enter, digits and signs as the main keys",
     "\x1bOM\x1bOp\x1bOu\x1bOy\x1bOj\x1bOk\x1bOl\x1bOm\x1bOn\x1bOo\x1bOX",
     {13, '0', '5', '9', '*', '+', ',', '-', '.', '/', '='}},
    {"Alt+letters and digits",
     "\x1b"
     "a\x1b"
     "A\x1b"
     "1\x1b-\x1b=\x1bq\x1bm\x1b"
     "0",
     {0, 0x1E, 0, 0x1E, 0, 0x78, 0, 0x82, 0, 0x83, 0, 0x10, 0, 0x32, 0, 0x81}},
    {"Alt+Backspace, Alt+Enter", "\x1b\x7f\x1b\r", {0, 0x0E, 0, 0x1C}},
    {"Esc then a key with no Alt code", "\x1b,", {27, ','}},
    {"Esc Esc", "\x1b\x1b", {27, 27}},
    {"Esc Esc Up", "\x1b\x1b[A", {27, 0, 0x48}},
    {"lone Esc", "\x1b", {27}},
    {"focus, replies: swallowed (mouse reports are events of their own)",
     "\x1b[I\x1b[O\x1b[?1;2c\x1b[25;80R\x1b[>1;2;3cx",
     {'x'}},
    {"unknown and overlong sequences: swallowed",
     "\x1b[99~\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17A\x1b[1;99A\x1b[1:2A"
     "\x1b[123456789012345678901234567890123456789~y",
     {'y'}},
    {"a sequence cut by a control byte", "\x1b[1;\r", {13}},
    {"colour and title replies, ended by ST or BEL: swallowed",
     "\x1b]11;rgb:0000/0000/0000\x1b\\\x1b]0;title\x07\x1b_app\x1b\\\x1b^pm\x07k",
     {'k'}},
    {"a control string cut by another sequence", "\x1b]11;rgb\x1b[A", {0, 0x48}},
    {"UTF-8 letters to CP437",
     "\xc3\xa9\xc3\x87\xce\xb1\xe2\x96\x91\xc2\xa0",
     {0x82, 0x80, 0xE0, 0xB0, 0xFF}},
    {"UTF-8 without a CP437 code, and broken UTF-8: dropped",
     "\xe2\x82\xac\xff\x80\xc3(\xe2\x98\xba\xf0\x9f\x98\x80\xc0\xaf\xed\xa0\x80z",
     {'(', 'z'}},
};

TEST(KeyDecoder, EverySequenceInOneRead) {
    for (const Case& c : key_cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decode(c.input), c.codes);
    }
}

TEST(KeyDecoder, EverySequenceSplitAtEveryByteBoundary) {
    for (const Case& c : key_cases) {
        for (size_t at = 1; at < c.input.size(); ++at) {
            SCOPED_TRACE(std::string(c.what) + ", split after byte " + std::to_string(at));
            EXPECT_EQ(decode_split(c.input, at), c.codes);
        }
    }
}

TEST(KeyDecoder, WithoutUtf8HighBytesAreDropped) {
    EXPECT_EQ(decode("a\xc3\xa9\x82"
                     "b",
                     false),
              (Codes{'a', 'b'}));
}

struct Timed {
    int64_t at_ms;
    std::string bytes; // empty: only the clock moves
};

Codes decode_timed(const std::vector<Timed>& steps, int escape_delay = -1) {
    platform::KeyDecoder d = platform::make_key_decoder(true, escape_delay);
    InputEvents events;
    for (const Timed& s : steps) {
        if (s.bytes.empty()) {
            platform::decode_time(d, s.at_ms, events);
        } else {
            platform::decode_bytes(d, reinterpret_cast<const uint8_t*>(s.bytes.data()),
                                   s.bytes.size(), s.at_ms, events);
        }
    }
    return key_codes(events);
}

TEST(KeyDecoder, TheClockDecidesALoneEsc) {
    struct TimedCase {
        const char* what;
        std::vector<Timed> steps;
        Codes codes;
        int escape_delay = -1;
    };
    const TimedCase cases[] = {
        {"49 ms: still waiting", {{0, "\x1b"}, {49, ""}}, {}},
        {"50 ms: a lone Esc", {{0, "\x1b"}, {50, ""}}, {27}},
        {"the rest of a sequence after 10 ms", {{0, "\x1b"}, {10, "[A"}}, {0, 0x48}},
        {"a letter after 60 ms is no Alt key", {{0, "\x1b"}, {60, "x"}}, {27, 'x'}},
        {"the rest after 100 ms is typed text", {{0, "\x1b"}, {100, "[A"}}, {27, '[', 'A'}},
        {"a sequence has a second to finish", {{0, "\x1b["}, {999, "A"}}, {0, 0x48}},
        {"after a second it is dropped whole",
         {{0, "\x1b[1;"}, {1000, ""}, {1001, "5A"}},
         {'5', 'A'}},
        {"a stale sequence goes before new bytes", {{0, "\x1bO"}, {1500, "q"}}, {'q'}},
        {"ESCDELAY 0: at once", {{0, "\x1b"}, {0, ""}}, {27}, 0},
        {"ESCDELAY 200", {{0, "\x1b"}, {150, ""}, {150, "x"}}, {0, 0x2D}, 200},
        {"ESCDELAY 2000: the second of a sequence counts from its '['",
         {{0, "\x1b"}, {1001, "["}, {1900, "A"}},
         {0, 0x48},
         2000},
    };
    for (const TimedCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decode_timed(c.steps, c.escape_delay), c.codes);
    }
}

TEST(KeyDecoder, DeadlineFollowsWhatIsPending) {
    platform::KeyDecoder d = platform::make_key_decoder(true, -1);
    InputEvents events;
    EXPECT_EQ(platform::decoder_deadline(d), -1);
    const uint8_t esc[] = {0x1B};
    platform::decode_bytes(d, esc, 1, 100, events);
    EXPECT_EQ(platform::decoder_deadline(d), 150);
    const uint8_t bracket[] = {'['};
    platform::decode_bytes(d, bracket, 1, 120, events);
    // The second a sequence has to finish counts from the byte that made it a sequence.
    EXPECT_EQ(platform::decoder_deadline(d), 1120);
}

// What a reader makes of decoded events: every code, as a text field takes them, and the codes
// that are not pasted, as anywhere else.
struct Read {
    Codes in_text_field;
    Codes elsewhere;
};

Read read_of(const InputEvents& events) {
    Read read;
    for (const InputEvent& e : events) {
        EXPECT_EQ(e.kind, InputKind::code) << "code " << int{e.code};
        read.in_text_field.push_back(e.code);
        if (!e.pasted) {
            read.elsewhere.push_back(e.code);
        }
    }
    return read;
}

// Feeds `input` in two reads split after byte `at` (none: one read), then lets the clock run
// out.
Read decode_paste(const std::string& input, size_t at = std::string::npos) {
    return read_of(decode_split_events(input, std::min(at, input.size())));
}

TEST(KeyDecoder, PasteIsTextNeverKeys) {
    struct PasteCase {
        const char* what;
        std::string input;
        Codes codes; // in a text field
        Codes keys;  // elsewhere: the codes that came from no paste
    };
    const PasteCase cases[] = {
        {"line breaks and tabs press nothing",
         "\x1b[200~one\r\ntwo\tthree\n\x1b[201~",
         {'o', 'n', 'e', 't', 'w', 'o', 't', 'h', 'r', 'e', 'e'},
         {}},
        {"a sequence inside the paste is no key",
         "\x1b[200~a\x1b[Ab\x1bOPc\x1b\x1b[201~",
         {'a', 'b', 'c'},
         {}},
        {"a sequence with parameters is dropped whole",
         "\x1b[200~a\x1b[31mb\x1b[38;2;1;2;3mc\x1bO2Pd\x1b[201~",
         {'a', 'b', 'c', 'd'},
         {}},
        {"strings are dropped to BEL or ESC backslash, UTF-8 in them too",
         "\x1b[200~a\x1b]0;tit\xc3\xa9le\x07"
         "b\x1b]8;;x\x1b\\c\x1bP1$r0m\x1b\\d\x1b_Gi=1\x1b\\e\x1b[201~",
         {'a', 'b', 'c', 'd', 'e'},
         {}},
        {"escapes with intermediate bytes are dropped whole",
         "\x1b[200~a\x1b(Bb\x1b#8c\x1b"
         "7d\x1b[201~",
         {'a', 'b', 'c', 'd'},
         {}},
        {"after an intermediate byte '[' is a final byte: ESC # [ 201 ~ is no end marker",
         "\x1b[200~a\x1b#[201~b\x1b[201~",
         {'a', '2', '0', '1', '~', 'b'},
         {}},
        {"a byte that cannot go on a sequence breaks it off and stands alone",
         "\x1b[200~a\x1b[3\xc3\xa9"
         "b\x1b\xc3\xa9"
         "c\x1b[201~",
         {'a', 0x82, 'b', 0x82, 'c'},
         {}},
        {"the end marker ends an unterminated string",
         "\x1b[200~a\x1b]0;x\x1b[201~q",
         {'a', 'q'},
         {'q'}},
        {"UTF-8 letters come as CP437; alpha (the prefix code) does not",
         "\x1b[200~\xc3\xa9\xce\xb1x\x1b[201~",
         {0x82, 'x'},
         {}},
        {"keys after the paste are keys again",
         "\x1b[200~ab\x1b[201~\r\x1b[A",
         {'a', 'b', 13, 0, 0x48},
         {13, 0, 0x48}},
        {"keys before the paste are keys",
         "x\x1b[B\x1b[200~y\x1b[201~",
         {'x', 0, 0x50, 'y'},
         {'x', 0, 0x50}},
        {"an almost-marker is dropped whole, the paste goes on",
         "\x1b[200~a\x1b[201bc\x1b[201~",
         {'a', 'c'},
         {}},
        {"outside a text field a paste gives nothing",
         "\x1b[200~hello\r\x1b[201~q",
         {'h', 'e', 'l', 'l', 'o', 'q'},
         {'q'}},
    };
    for (const PasteCase& c : cases) {
        SCOPED_TRACE(c.what);
        Read whole = decode_paste(c.input);
        EXPECT_EQ(whole.in_text_field, c.codes);
        EXPECT_EQ(whole.elsewhere, c.keys);
        for (size_t at = 1; at < c.input.size(); ++at) {
            SCOPED_TRACE("split after byte " + std::to_string(at));
            Read split = decode_paste(c.input, at);
            EXPECT_EQ(split.in_text_field, c.codes);
            EXPECT_EQ(split.elsewhere, c.keys);
        }
    }
}

// Terminals that pass ESC through in a paste send a pasted end marker as it is: the text after
// it, up to the paste's own end marker in the same read, is pasted too, never keys.
TEST(KeyDecoder, APastedEndMarkerEndsNothingBeforeTheLastInTheRead) {
    const std::string pasted = "\x1b[200~one\x1b[201~\rtwo\x1b[201~";
    Read whole = decode_paste(pasted);
    EXPECT_EQ(whole.in_text_field, (Codes{'o', 'n', 'e', 't', 'w', 'o'}));
    EXPECT_EQ(whole.elsewhere, Codes{}) << "no Enter, no keys";
    Read twice = decode_paste("\x1b[200~a\x1b[201~b\x1b[201~c\x1b[201~\r");
    EXPECT_EQ(twice.in_text_field, (Codes{'a', 'b', 'c', 13}));
    EXPECT_EQ(twice.elsewhere, Codes{13}) << "after the last marker: keys";
    // A marker the paste's bytes no longer follow in the same read ends it: what comes later is
    // typed.
    Read apart = decode_paste(pasted, pasted.find("\rtwo"));
    EXPECT_EQ(apart.elsewhere, (Codes{13, 't', 'w', 'o'}));
}

TEST(KeyDecoder, PasteWithoutAnEndEndsWhenItsBytesStop) {
    platform::KeyDecoder d = platform::make_key_decoder(true, -1);
    InputEvents events;
    auto feed = [&](int64_t at, const std::string& bytes) {
        platform::decode_bytes(d, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), at,
                               events);
    };
    feed(0, "\x1b[200~ab");
    feed(900, "c\r"); // a slow paste goes on
    EXPECT_EQ(platform::decoder_deadline(d), 1900);
    platform::decode_time(d, 1900, events);
    feed(2000, "x\r"); // typed: keys again
    Read read = read_of(events);
    EXPECT_EQ(read.in_text_field, (Codes{'a', 'b', 'c', 'x', 13}));
    EXPECT_EQ(read.elsewhere, (Codes{'x', 13}));
}

// Feeds `input` in one read to a decoder that has switched to the kitty protocol's keys, with
// no time passing at all.
InputEvents decode_kitty_events(const std::string& input, platform::KeyDecoder& d) {
    d.kitty_keys = true;
    InputEvents events;
    platform::decode_bytes(d, reinterpret_cast<const uint8_t*>(input.data()), input.size(), 0,
                           events);
    return events;
}

// The same, as codes: a control key is taken as its code, as where the line discipline makes
// no signal of it.
Codes decode_kitty(const std::string& input, platform::KeyDecoder& d) {
    Codes codes;
    for (const InputEvent& e : decode_kitty_events(input, d)) {
        EXPECT_FALSE(e.pasted);
        codes.push_back(e.code);
    }
    return codes;
}

TEST(KeyDecoder, KittyKeysGiveTheLegacyCodesAndEscWithoutWaiting) {
    const Case cases[] = {
        {"Esc, at once", "\x1b[27u", {27}},
        {"Esc, Esc", "\x1b[27u\x1b[27u", {27, 27}},
        {"Alt+a, Alt+Shift+a, Alt+1",
         "\x1b[97;3u\x1b[97;4u\x1b[49;3u",
         {0, 0x1E, 0, 0x1E, 0, 0x78}},
        {"Ctrl+a, Ctrl+z, Ctrl+[", "\x1b[97;5u\x1b[122;5u\x1b[91;5u", {1, 26, 27}},
        {"Caps Lock and Num Lock do not count", "\x1b[97;65u\x1b[97;133u", {'a', 1}},
        {"Enter, Ctrl+Enter, Tab, Shift+Tab",
         "\x1b[13u\x1b[13;5u\x1b[9u\x1b[9;2u",
         {13, 10, 9, 0, 0x0F}},
        {"Backspace, Alt+Backspace", "\x1b[127u\x1b[127;3u", {8, 0, 0x0E}},
        {"keypad Enter, 0, 7, '-', Up, Home",
         "\x1b[57414u\x1b[57399u\x1b[57406u\x1b[57412u\x1b[57419u\x1b[57423u",
         {13, '0', '7', '-', 0, 0x48, 0, 0x47}},
        {"legacy keys still decode", "\x1b[A\x1b[1;5Ax", {0, 0x48, 0, 0x8D, 'x'}},
        {"keys of no DOS meaning: swallowed", "\x1b[57441u\x1b[1114111uq", {'q'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::KeyDecoder d = platform::make_key_decoder(true, -1);
        EXPECT_EQ(decode_kitty(c.input, d), c.codes);
        EXPECT_EQ(platform::decoder_deadline(d), -1) << "nothing left waiting";
    }
}

TEST(KeyDecoder, KittyAnswerAndBreakKeys) {
    platform::KeyDecoder d = platform::make_key_decoder(true, -1);
    InputEvents events;
    const std::string answer = "\x1b[?0u\x1b[27u";
    platform::decode_bytes(d, reinterpret_cast<const uint8_t*>(answer.data()), answer.size(), 0,
                           events);
    EXPECT_TRUE(d.kitty_answered);
    EXPECT_TRUE(events.empty()) << "the answer is no key, nor is a kitty key before the switch";

    // Ctrl+C, Ctrl+Z, Ctrl+\ and Ctrl+D: control keys, which the session makes signals where the
    // line discipline would have; Enter with Ctrl and Ctrl+@ are keys as they are.
    InputEvents got =
        decode_kitty_events("\x1b[99;5u\x1b[122;5u\x1b[92;5u\x1b[100;5u\x1b[13;5u\x1b[64;5u", d);
    const std::vector<std::pair<InputKind, uint8_t>> expected = {
        {InputKind::control_key, 3}, {InputKind::control_key, 26}, {InputKind::control_key, 28},
        {InputKind::control_key, 4}, {InputKind::code, 10},        {InputKind::code, 0},
        {InputKind::code, 0x03}};
    std::vector<std::pair<InputKind, uint8_t>> seen;
    for (const InputEvent& e : got) {
        seen.emplace_back(e.kind, e.code);
    }
    EXPECT_EQ(seen, expected);
}

// The keys the terminal's entry spells are read first: st's entry has ESC [ 4 h for Insert and
// ESC [ P for Delete, which the built-in reading makes nothing and F1.
TEST(KeyDecoder, TheEntrysKeysComeFirst) {
    platform::EntryKeys st{};
    auto spell = [](platform::EntryKey& key, std::string_view bytes, uint8_t scan) {
        std::copy(bytes.begin(), bytes.end(), key.bytes.begin());
        key.size = static_cast<uint8_t>(bytes.size());
        key.scan = scan;
    };
    spell(st[0], "\x1b[4h", 0x52);
    spell(st[1], "\x1b[P", 0x53);
    spell(st[2], "\x1bOH", 0x47);
    const std::string input = "\x1b[4h\x1b[P\x1b[1;2P\x1bOH\x1b[2~";
    const Codes with_entry = {0, 0x52, 0, 0x53, 0, 0x54, 0, 0x47, 0, 0x52};
    const Codes built_in = {0, 0x3B, 0, 0x54, 0, 0x47, 0, 0x52};
    for (size_t at = 0; at <= input.size(); ++at) {
        SCOPED_TRACE("split after byte " + std::to_string(at));
        for (bool entry : {true, false}) {
            platform::KeyDecoder d = platform::make_key_decoder(true, -1);
            if (entry) {
                d.entry_keys = st;
            }
            InputEvents events;
            feed_split(d, input, at, events);
            EXPECT_EQ(key_codes(events), entry ? with_entry : built_in);
        }
    }
}

// The answers to the questions of the first frame, as terminals gave them (with the DA1 answer
// each sends last, and a kitty answer): no keys, whatever read they are cut into, and the keys
// around them kept.
TEST(KeyDecoder, AnswersToTheQuestionsAreNoKeys) {
    struct AnswerCase {
        const char* what;
        std::string input;
        std::vector<int> columns;
        int kind, version; // -1: not identified
        int margins = -1;  // the state reported for the mode of left and right margins
    };
    const AnswerCase cases[] = {
        {"xterm", "\x1b[>41;379;0c\x1b[2;3R\x1b[2;5R\x1b[?64;1;2;6;9c", {3, 5}, 41, 379},
        {"kitty", "\x1b[?0u\x1b[>1;4000;26c\x1b[2;3R\x1b[2;5R\x1b[?62;c", {3, 5}, 1, 4000},
        {"tmux", "\x1b[>84;0;0c\x1b[2;3R\x1b[2;4R\x1b[?1;2c", {3, 4}, 84, 0},
        {"mosh", "\x1b[>1;10;0c\x1b[2;2R\x1b[2;3R\x1b[?62c", {2, 3}, 1, 10},
        {"st: positions only", "\x1b[2;3R\x1b[2;5R\x1b[?6c", {3, 5}, -1, -1},
        {"a report on another row is none of ours", "\x1b[5;3R", {}, -1, -1},
        {"a DA2 without its numbers is dropped", "\x1b[>c\x1b[>;;c", {}, -1, -1},
        // Asked later, of a kind that answers it: the margins' mode, and other mode reports.
        {"xterm's margins", "\x1b[?69;2$y", {}, -1, -1, 2},
        {"VTE's margins, fixed off", "\x1b[?69;4$y", {}, -1, -1, 4},
        {"another mode, an ANSI mode", "\x1b[?2026;2$y\x1b[4;2$y\x1b[?1;1$y", {}, -1, -1},
        {"the first report on the margins counts", "\x1b[?69;1$y\x1b[?69;0$y", {}, -1, -1, 1},
        {"broken reports", "\x1b[?69$y\x1b[?69;;2$y\x1b[?69;2y\x1b[$y", {}, -1, -1},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string input = "a" + c.input + "b";
        for (size_t at = 0; at < input.size(); ++at) {
            SCOPED_TRACE("split after byte " + std::to_string(at));
            platform::KeyDecoder d = platform::make_key_decoder(true, -1);
            InputEvents events;
            feed_split(d, input, at, events);
            EXPECT_EQ(key_codes(events), (Codes{'a', 'b'}));
            std::vector<int> columns(d.answers.columns.begin(),
                                     d.answers.columns.begin() + d.answers.column_count);
            EXPECT_EQ(columns, c.columns);
            EXPECT_EQ(d.answers.identified, c.kind >= 0);
            EXPECT_EQ(d.answers.kind, c.kind);
            EXPECT_EQ(d.answers.version, c.version);
            EXPECT_EQ(d.answers.margins_mode, c.margins);
        }
    }
}

// The cursor, editing and function keys with and without Shift, Ctrl and Alt, their bytes made
// by libvterm's own keyboard encoder (in the normal cursor and keypad modes, and in the
// application modes a program asks for with ESC [ ? 1 h and ESC =), so the rows do not take the
// decoder's word for what a terminal sends.
std::string key_bytes(VTermKey key, int modifiers, bool application_modes) {
    VTerm* vt = vterm_new(25, 80);
    vterm_set_utf8(vt, 1);
    VTermState* state = vterm_obtain_state(vt);
    vterm_state_reset(state, 1);
    if (application_modes) {
        const std::string modes = "\x1b[?1h\x1b=";
        vterm_input_write(vt, modes.data(), modes.size());
    }
    vterm_keyboard_key(vt, key, static_cast<VTermModifier>(modifiers));
    std::string out(64, '\0');
    out.resize(vterm_output_read(vt, out.data(), out.size()));
    vterm_free(vt);
    return out;
}

TEST(KeyDecoder, LibvtermsKeysWithModifiers) {
    // The PC's scan codes of each key alone, with Shift, with Ctrl and with Alt (0: the PC has
    // none, and the key alone is given).
    struct KeyRow {
        const char* name;
        VTermKey key;
        uint8_t plain, shift, ctrl, alt;
    };
    const KeyRow keys[] = {
        {"Up", VTERM_KEY_UP, 0x48, 0, 0x8D, 0x98},
        {"Down", VTERM_KEY_DOWN, 0x50, 0, 0x91, 0xA0},
        {"Left", VTERM_KEY_LEFT, 0x4B, 0, 0x73, 0x9B},
        {"Right", VTERM_KEY_RIGHT, 0x4D, 0, 0x74, 0x9D},
        {"Home", VTERM_KEY_HOME, 0x47, 0, 0x77, 0x97},
        {"End", VTERM_KEY_END, 0x4F, 0, 0x75, 0x9F},
        {"PgUp", VTERM_KEY_PAGEUP, 0x49, 0, 0x84, 0x99},
        {"PgDn", VTERM_KEY_PAGEDOWN, 0x51, 0, 0x76, 0xA1},
        {"Ins", VTERM_KEY_INS, 0x52, 0, 0x92, 0xA2},
        {"Del", VTERM_KEY_DEL, 0x53, 0, 0x93, 0xA3},
        {"F1", static_cast<VTermKey>(VTERM_KEY_FUNCTION(1)), 0x3B, 0x54, 0x5E, 0x68},
        {"F2", static_cast<VTermKey>(VTERM_KEY_FUNCTION(2)), 0x3C, 0x55, 0x5F, 0x69},
        {"F3", static_cast<VTermKey>(VTERM_KEY_FUNCTION(3)), 0x3D, 0x56, 0x60, 0x6A},
        {"F4", static_cast<VTermKey>(VTERM_KEY_FUNCTION(4)), 0x3E, 0x57, 0x61, 0x6B},
        {"F5", static_cast<VTermKey>(VTERM_KEY_FUNCTION(5)), 0x3F, 0x58, 0x62, 0x6C},
        {"F8", static_cast<VTermKey>(VTERM_KEY_FUNCTION(8)), 0x42, 0x5B, 0x65, 0x6F},
        {"F10", static_cast<VTermKey>(VTERM_KEY_FUNCTION(10)), 0x44, 0x5D, 0x67, 0x71},
        {"F11", static_cast<VTermKey>(VTERM_KEY_FUNCTION(11)), 0x85, 0x87, 0x89, 0x8B},
        {"F12", static_cast<VTermKey>(VTERM_KEY_FUNCTION(12)), 0x86, 0x88, 0x8A, 0x8C},
    };
    constexpr int shift_mod = VTERM_MOD_SHIFT;
    constexpr int alt_mod = VTERM_MOD_ALT;
    constexpr int ctrl_mod = VTERM_MOD_CTRL;
    for (const KeyRow& k : keys) {
        auto or_plain = [&k](uint8_t code) { return code != 0 ? code : k.plain; };
        // Alt before Ctrl before Shift, as the PC has one code a key.
        const std::pair<int, uint8_t> modified[] = {
            {0, k.plain},
            {shift_mod, or_plain(k.shift)},
            {ctrl_mod, or_plain(k.ctrl)},
            {alt_mod, or_plain(k.alt)},
            {ctrl_mod | shift_mod, or_plain(k.ctrl)},
            {ctrl_mod | alt_mod, or_plain(k.alt)},
        };
        for (bool application : {false, true}) {
            for (auto [modifiers, scan] : modified) {
                std::string bytes = key_bytes(k.key, modifiers, application);
                SCOPED_TRACE(testing::Message() << k.name << " modifiers " << modifiers
                                                << (application ? ", application modes" : "")
                                                << ": " << testing::PrintToString(bytes));
                EXPECT_EQ(decode(bytes), (Codes{0, scan}));
            }
        }
    }
}

// Mouse reports, with the report bytes made by libvterm's own mouse encoder, so the cases do not
// take the decoder's word for what a terminal sends.

// What libvterm sends for the pointer moved to (row, col), 0-based, and `button` (1 to 3, 4 and 5
// the wheel) pressed or let go, with the SGR form asked for or not.
std::string report_of(int row, int col, int button, bool pressed, int modifiers, bool sgr) {
    VTerm* vt = vterm_new(300, 300);
    vterm_set_utf8(vt, 1);
    VTermState* state = vterm_obtain_state(vt);
    vterm_state_reset(state, 1);
    std::string modes = sgr ? "\x1b[?1000h\x1b[?1006h" : "\x1b[?1000h";
    vterm_input_write(vt, modes.data(), modes.size());
    auto mod = static_cast<VTermModifier>(modifiers);
    vterm_mouse_move(vt, row, col, mod);
    if (!pressed) {
        vterm_mouse_button(vt, button, true, mod); // only a button that is down can be let go
    }
    char drained[64];
    while (vterm_output_read(vt, drained, sizeof drained) > 0) {
    }
    vterm_mouse_button(vt, button, pressed, mod);
    std::string out(64, '\0');
    out.resize(vterm_output_read(vt, out.data(), out.size()));
    vterm_free(vt);
    return out;
}

struct MouseCase {
    const char* what;
    int row, col, button;
    bool pressed;
    int modifiers; // libvterm's: 1 Shift, 2 Alt, 4 Ctrl
    bool sgr;
    MouseEvent expected;
};

constexpr uint8_t shift = platform::mouse_shift;
constexpr uint8_t alt = platform::mouse_alt;
constexpr uint8_t ctrl = platform::mouse_ctrl;

const std::vector<MouseCase> mouse_cases = {
    {"left pressed at the top left", 0, 0, 1, true, 0, true, {0, 0, MouseButton::left, true, 0}},
    {"left let go", 11, 39, 1, false, 0, true, {39, 11, MouseButton::left, false, 0}},
    {"middle and right", 24, 79, 2, true, 0, true, {79, 24, MouseButton::middle, true, 0}},
    {"right let go", 3, 4, 3, false, 0, true, {4, 3, MouseButton::right, false, 0}},
    {"wheel up", 5, 6, 4, true, 0, true, {6, 5, MouseButton::wheel_up, true, 0}},
    {"wheel down", 5, 6, 5, true, 0, true, {6, 5, MouseButton::wheel_down, true, 0}},
    {"Shift, Alt, Ctrl",
     2,
     2,
     1,
     true,
     7,
     true,
     {2, 2, MouseButton::left, true, shift | alt | ctrl}},
    {"Ctrl with the wheel", 2, 2, 5, true, 4, true, {2, 2, MouseButton::wheel_down, true, ctrl}},
    {"past column 223, where the old form cannot go",
     260,
     240,
     1,
     true,
     0,
     true,
     {240, 260, MouseButton::left, true, 0}},
    {"old form: left pressed", 11, 39, 1, true, 0, false, {39, 11, MouseButton::left, true, 0}},
    {"old form: let go says no button",
     11,
     39,
     1,
     false,
     0,
     false,
     {39, 11, MouseButton::left, false, 0}},
    {"old form: wheel down with Shift",
     0,
     0,
     5,
     true,
     1,
     false,
     {0, 0, MouseButton::wheel_down, true, shift}},
};

TEST(MouseReports, LibvtermsReportsSplitAtEveryByte) {
    for (const MouseCase& c : mouse_cases) {
        std::string report = report_of(c.row, c.col, c.button, c.pressed, c.modifiers, c.sgr);
        ASSERT_FALSE(report.empty()) << c.what;
        // A key on either side must come through as itself.
        std::string input = "a" + report + "b";
        for (size_t at = 0; at <= input.size(); ++at) {
            SCOPED_TRACE(std::string(c.what) + ", split after byte " + std::to_string(at));
            InputEvents events = decode_split_events(input, at);
            ASSERT_EQ(events.size(), 3u);
            EXPECT_EQ(events[0].code, 'a');
            EXPECT_EQ(events[1].kind, InputKind::mouse);
            EXPECT_EQ(events[1].mouse, c.expected);
            EXPECT_FALSE(events[1].pasted);
            EXPECT_EQ(events[2].kind, InputKind::code);
            EXPECT_EQ(events[2].code, 'b');
        }
    }
}

// What a terminal could send that is no button event: motion, the wheel let go, sideways wheel
// steps, extra buttons, broken or absurd numbers. None of it is a mouse event, nor a key.
TEST(MouseReports, ReportsThatMeanNothingGiveNothing) {
    const char* inputs[] = {
        "\x1b[<32;5;5M",  // motion with the left button held
        "\x1b[<35;5;5M",  // motion without a button
        "\x1b[<64;5;5m",  // the wheel let go
        "\x1b[<66;5;5M",  // the wheel sideways
        "\x1b[<128;5;5M", // button 8
        "\x1b[<0;5M",     // a number missing
        "\x1b[<0;5;5;1M", // one too many
        "\x1b[<0;0;5M",   // column 0
        "\x1b[<;5;5M",    // an empty number
        "\x1b[<0;5;5x",   // not M or m
        "\x1b[M\x1f!!",   // old form: a button byte below 32
    };
    for (const char* input : inputs) {
        SCOPED_TRACE(input);
        EXPECT_TRUE(decode_split_events(input, 0).empty());
    }
    // A number past any screen stops at the largest cell instead of overflowing.
    InputEvents huge = decode_split_events("\x1b[<0;99999999999999999999;5M", 0);
    ASSERT_EQ(huge.size(), 1u);
    EXPECT_EQ(huge[0].mouse.x, 32766);
}

} // namespace

namespace {

// LF is Ctrl+Enter (10), unless the terminal sends it for keypad Enter: then it is Enter (13),
// as the keypad's Enter promises. A pasted line break presses neither.
TEST(KeyDecoder, LineFeedIsEnterWhereTheTerminalSendsItForKeypadEnter) {
    for (bool line_feed_is_enter : {false, true}) {
        SCOPED_TRACE(line_feed_is_enter ? "LF is keypad Enter" : "LF is Ctrl+Enter");
        platform::KeyDecoder d = platform::make_key_decoder(true, -1);
        d.line_feed_is_enter = line_feed_is_enter;
        const std::string input = "\n\r\x1b[200~a\nb\x1b[201~";
        InputEvents events;
        platform::decode_bytes(d, reinterpret_cast<const uint8_t*>(input.data()), input.size(), 0,
                               events);
        ASSERT_EQ(events.size(), 4U);
        EXPECT_EQ(events[0].code, line_feed_is_enter ? 13 : 10);
        EXPECT_EQ(events[1].code, 13);
        EXPECT_TRUE(events[2].pasted && events[2].code == 'a');
        EXPECT_TRUE(events[3].pasted && events[3].code == 'b');
    }
}

} // namespace
