#pragma once
// The questions the session asks the terminal in the same write as its first frame, so that
// nothing waits for their answers: the answers come with the keys (keys/answers.h) and later
// frames use what they proved. Each question is a row; all of them go before the frame, whose
// clearing of the screen then takes away what they drew.

#include <array>
#include <string>
#include <string_view>

#include "platform/terminal/keys/answers.h"
#include "platform/terminal/terminal_traits.h"

namespace platform::terminal_session {

// When a question is asked.
enum class Asked : uint8_t {
    always,
    repeat,      // where REP is to be proven (`ask_repeat`)
    repeat_utf8, // where REP after a character beyond ASCII is to be proven too (UTF-8)
};

struct Question {
    Asked when;
    std::string_view bytes;
};

// A character and one repeat of it on question_row from its first column, then where the cursor
// is: column 3 where REP drew, 2 where it did not. Then "─" and one repeat: two columns on again
// where REP draws after a character beyond ASCII. Then the terminal's kind. A question no
// terminal of the real-terminal step shows as text may be added as a row.
inline constexpr std::array<Question, 3> questions = {{
    {Asked::repeat, "\x1b[2HA\x1b[b\x1b[6n"},
    {Asked::repeat_utf8, "\xe2\x94\x80\x1b[b\x1b[6n"},
    {Asked::always, "\x1b[>c"},
}};
static_assert(question_row == 2, "the first question moves to row 2");

// The questions for a terminal of `traits`, appended to `out`.
inline void append_questions(const TerminalTraits& traits, std::string& out) {
    for (const Question& q : questions) {
        bool asked = q.when == Asked::always || (traits.ask_repeat && q.when == Asked::repeat) ||
                     (traits.ask_repeat && traits.utf8 && q.when == Asked::repeat_utf8);
        if (asked) {
            out += q.bytes;
        }
    }
}

// Asked once the terminal has named a kind that answers it without showing it (`ask_margins`),
// never in the first write: some terminals print a 'p' for every such question. Whether left
// and right margins can be set (their mode's state comes back as ESC [ ? 69 ; state $ y).
inline constexpr std::string_view margins_question = "\x1b[?69$p";
// Around such a question (DECSC, DECRC): the cursor back where it was, whatever it showed.
inline constexpr std::string_view cursor_save = "\x1b\x37";
inline constexpr std::string_view cursor_restore = "\x1b\x38";

} // namespace platform::terminal_session
