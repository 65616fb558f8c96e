// The key-code viewer: shows, for every key pressed, the code toolkit::read_key gives for it
// (in hex) and the key's name, until Esc is pressed twice in a row. A user checks with it that a
// terminal's keys reach the program; the end-to-end tests drive it too.

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/pc/console.h"
#include "screen/text_screen.h"
#include "toolkit/toolkit.h"

namespace {

// The window, in 1-based text positions, row first.
constexpr int16_t top = 3;
constexpr int16_t bottom = 22;
constexpr int16_t left = 11;
constexpr int16_t right = 70;
constexpr int16_t first_line = 7; // the history of keys, newest last
// Rows 7 to 20, which leaves row 21 blank above the frame.
constexpr int lines = 14;
// Text starts at left + 2, so 56 characters fill columns 13 to 68 and column 69 stays blank before
// the frame.
constexpr int line_width = right - left - 3;

constexpr int16_t frame_fg = 15;
constexpr int16_t body_fg = 7;
constexpr int16_t body_bg = 1;
constexpr int16_t latest_fg = 14;

constexpr uint16_t key_esc = 27;

struct ScanName {
    uint8_t scan;
    const char* name;
};

// Codes that the computed runs in name_extended do not cover; no code is in both, so the order of
// the tests there does not matter.
constexpr ScanName scan_names[] = {
    {0x03, "Ctrl+@"},    {0x0E, "Alt+Backspace"}, {0x0F, "Shift+Tab"},
    {0x1C, "Alt+Enter"}, {0x47, "Home"},          {0x48, "Up"},
    {0x49, "PgUp"},      {0x4B, "Left"},          {0x4C, "Keypad 5"},
    {0x4D, "Right"},     {0x4F, "End"},           {0x50, "Down"},
    {0x51, "PgDn"},      {0x52, "Ins"},           {0x53, "Del"},
    {0x73, "Ctrl+Left"}, {0x74, "Ctrl+Right"},    {0x75, "Ctrl+End"},
    {0x76, "Ctrl+PgDn"}, {0x77, "Ctrl+Home"},     {0x82, "Alt+-"},
    {0x83, "Alt+="},     {0x84, "Ctrl+PgUp"},     {0x85, "F11"},
    {0x86, "F12"},       {0x87, "Shift+F11"},     {0x88, "Shift+F12"},
    {0x89, "Ctrl+F11"},  {0x8A, "Ctrl+F12"},      {0x8B, "Alt+F11"},
    {0x8C, "Alt+F12"},   {0x8D, "Ctrl+Up"},       {0x8F, "Ctrl+Keypad 5"},
    {0x91, "Ctrl+Down"}, {0x92, "Ctrl+Ins"},      {0x93, "Ctrl+Del"},
    {0x97, "Alt+Home"},  {0x98, "Alt+Up"},        {0x99, "Alt+PgUp"},
    {0x9B, "Alt+Left"},  {0x9D, "Alt+Right"},     {0x9F, "Alt+End"},
    {0xA0, "Alt+Down"},  {0xA1, "Alt+PgDn"},      {0xA2, "Alt+Ins"},
    {0xA3, "Alt+Del"},
};

// The letters of the PC keyboard's rows, whose Alt codes are their scan codes.
constexpr struct {
    // The code of letters[0]; each further character's code is one higher.
    uint8_t first_scan;
    const char* letters;
} alt_rows[] = {{0x10, "QWERTYUIOP"}, {0x1E, "ASDFGHJKL"}, {0x2C, "ZXCVBNM"}, {0x78, "1234567890"}};

void name_extended(uint8_t scan, char* out, size_t size) {
    for (const ScanName& entry : scan_names) {
        if (entry.scan == scan) {
            std::snprintf(out, size, "%s", entry.name);
            return;
        }
    }
    // F1 to F10 only; F11 and F12 lie outside this run and come from the table.
    if (scan >= 0x3B && scan <= 0x44) {
        std::snprintf(out, size, "F%d", scan - 0x3B + 1);
        return;
    }
    static constexpr const char* shifts[] = {"Shift+", "Ctrl+", "Alt+"};
    if (scan >= 0x54 && scan <= 0x71) {
        // Three runs of ten codes, one for each shift: 0x60 gives i = 12, so shifts[1] and 12 % 10
        // + 1 make "Ctrl+F3".
        int i = scan - 0x54;
        std::snprintf(out, size, "%sF%d", shifts[i / 10], i % 10 + 1);
        return;
    }
    for (const auto& row : alt_rows) {
        size_t n = std::strlen(row.letters);
        // The length leaves out the NUL, so the index stays on a letter: 0x20 in the row from 0x1E
        // is index 2, "Alt+D".
        if (scan >= row.first_scan && scan < row.first_scan + n) {
            std::snprintf(out, size, "Alt+%c", row.letters[scan - row.first_scan]);
            return;
        }
    }
    // An unlisted code still gets a text, so out is filled on every path.
    std::snprintf(out, size, "scan code 0x%02X", scan);
}

void name_key(uint16_t key, char* out, size_t size) {
    // The high byte alone picks the name here: 0x4800 becomes scan code 0x48, "Up".
    if (key >= 256) {
        name_extended(static_cast<uint8_t>(key >> 8), out, size);
        return;
    }
    // These must come before the control-letter rule below, which would call 13 "Ctrl+M" and 8
    // "Ctrl+H".
    switch (key) {
    case 8:
        std::snprintf(out, size, "Backspace");
        return;
    case 9:
        std::snprintf(out, size, "Tab");
        return;
    case 10:
        std::snprintf(out, size, "Ctrl+Enter");
        return;
    case 13:
        std::snprintf(out, size, "Enter");
        return;
    case 27:
        std::snprintf(out, size, "Esc");
        return;
    case 32:
        std::snprintf(out, size, "Space");
        return;
    case 127:
        std::snprintf(out, size, "Ctrl+Backspace");
        return;
    default:
        break;
    }
    if (key < 32) {
        // Codes 0 to 31 map onto the characters from '@' on: 3 gives "Ctrl+C".
        std::snprintf(out, size, "Ctrl+%c", static_cast<char>('@' + key));
    } else {
        // The character itself, drawn in code page 437 like every other cell.
        std::snprintf(out, size, "'%c'", static_cast<char>(key));
    }
}

// Draws in whatever colours were set last, so callers choose them first.
void write_at(int16_t row, int16_t column, const char* text) {
    screen::set_text_position(row, column);
    screen::output_text(text);
}

// Leaves body_bg as the background colour, which draw_history relies on, as it sets only the text
// colour.
void draw_window() {
    screen::set_background_color(body_bg);
    screen::set_text_color(frame_fg);
    char line[81];
    // 60 columns, which with the NUL fit in line[81]; a wider window needs a larger buffer.
    int width = right - left + 1;
    for (int16_t row = top; row <= bottom; ++row) {
        char fill = row == top || row == bottom ? '\xC4' : ' ';
        std::memset(line, fill, static_cast<size_t>(width));
        line[width] = '\0';
        // The ends replace the fill: corners on the first and last rows, a vertical bar on those
        // between.
        line[0] = row == top ? '\xDA' : row == bottom ? '\xC0' : '\xB3';
        line[width - 1] = row == top ? '\xBF' : row == bottom ? '\xD9' : '\xB3';
        write_at(row, left, line);
    }
    // Written after the frame, so that the title replaces part of its top edge.
    write_at(top, left + 2, " Key codes ");
    screen::set_text_color(body_fg);
    write_at(top + 2, left + 2, "Press keys to see the codes read_key gives for them.");
    write_at(top + 3, left + 2, "Esc twice in a row ends.");
}

// Redraws every row, since each key moves all of them. The lines must be padded to line_width, or
// the tail of a longer text would stay on the screen.
void draw_history(const std::array<std::array<char, line_width + 1>, lines>& history) {
    for (int i = 0; i < lines; ++i) {
        screen::set_text_color(i == lines - 1 ? latest_fg : body_fg);
        write_at(static_cast<int16_t>(first_line + i), left + 2,
                 history[static_cast<size_t>(i)].data());
    }
}

} // namespace

int main() {
    int16_t cursor_was = screen::display_cursor(0);
    draw_window();
    std::array<std::array<char, line_width + 1>, lines> history{};
    // Rows without a key yet are drawn too, so they start as full-width blanks.
    for (auto& line : history) {
        std::memset(line.data(), ' ', line_width);
        line[line_width] = '\0';
    }
    // A screen reader reads the instructions first, then each key's line as it comes (the text
    // screen's positions are 1-based, the toolkit's cells 0-based).
    toolkit::set_attention(
        {.x = static_cast<int16_t>(left + 1), .y = static_cast<int16_t>(top + 1)});
    uint16_t previous = 0;
    for (int count = 1;; ++count) {
        uint16_t key = toolkit::read_key();
        // The second Esc ends the loop before it is listed. Any key between the two resets the
        // test, because previous holds just the last key.
        if (key == key_esc && previous == key_esc) {
            break;
        }
        previous = key;
        char name[40];
        name_key(key, name, sizeof name);
        // Moves each line up one place, dropping the oldest and freeing the last for this key.
        for (int i = 0; i + 1 < lines; ++i) {
            history[static_cast<size_t>(i)] = history[static_cast<size_t>(i + 1)];
        }
        auto& line = history[lines - 1];
        int n = std::snprintf(line.data(), line.size(), "%4d  0x%04X  %s", count, key, name);
        // snprintf returns the length it wanted, which can exceed the buffer, or a negative value
        // on failure; the clamp keeps the padding below within the line.
        n = n < 0 ? 0 : n > line_width ? line_width : n;
        // Overwrites the NUL snprintf left at n, so the line needs a new one at its end. A first
        // key 'A' makes 17 characters, followed by 39 spaces.
        std::memset(line.data() + n, ' ', static_cast<size_t>(line_width - n));
        line[line_width] = '\0';
        draw_history(history);
        // Moves the point to the newest line: cell row 19 is text row 20.
        toolkit::set_attention({.x = static_cast<int16_t>(left + 1),
                                .y = static_cast<int16_t>(first_line + lines - 2)});
    }
    screen::display_cursor(cursor_was);
    platform::console_end();
    return 0;
}
