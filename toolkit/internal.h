#pragma once
// Helpers shared by the toolkit's own files; not part of its interface.

#include <cstdint>

#include "platform/pc/console.h"
#include "toolkit/geometry.h"
#include "toolkit/toolkit.h"

namespace toolkit::internal {

// Writes `text` with output_text from cell (x, y), 0-based column first, in the current colours;
// the part that would fall outside the 80 x 25 screen is left out (nothing at all for a row off
// the screen) and a line break shows as a blank, so no text ever leaves its row.
void put_text(int x, int y, const char* text);

// A missing text is shown as an empty one.
inline const char* text_or_empty(const char* text) { return text != nullptr ? text : ""; }

// A missing colour scheme draws in colour 0 throughout.
inline const ColorScheme& scheme_or_none(const ColorScheme* scheme) {
    static constexpr ColorScheme none{};
    return scheme != nullptr ? *scheme : none;
}

// Moves the cursor to cell (x, y), 0-based column first, clamped to the screen.
void put_cursor(int x, int y);

// The point of attention as the toolkit keeps it: the cell, and the window depth when it was
// set (closing the window below it takes it away).
struct Attention {
    AttentionPoint point = no_attention;
    int depth = 0;
};
Attention attention();
// Puts back a point of attention as attention() gave it.
void restore_attention(const Attention& kept);
// A window closed, leaving `depth` open: a point set above that goes with it.
void window_closed(int depth);

// The point of attention on cell (x, y) while the guard lives; the one before is put back after.
class AttentionOn {
public:
    AttentionOn(int x, int y) : before_(attention()) {
        set_attention({.x = to_int16(x), .y = to_int16(y)});
    }
    ~AttentionOn() { restore_attention(before_); }
    AttentionOn(const AttentionOn&) = delete;
    AttentionOn& operator=(const AttentionOn&) = delete;

private:
    Attention before_;
};

// What every window and box does first: saves the cells that the body (left, top)-(right, bottom),
// its frame and its shadow will cover, shades the shadow and draws the frame in the scheme's frame
// colours. Returns the save, null when there was no memory for it.
[[nodiscard]] ScreenSave* save_and_frame(int16_t style, int16_t shadow, const ColorScheme& colours,
                                         int left, int top, int right, int bottom);

// A key, as read_key gives it, or a mouse event: what the windows that answer the mouse read.
struct Input {
    uint16_t key = 0; // 0 for a mouse event
    bool is_mouse = false;
    platform::MouseEvent mouse{};
};
Input read_input();

// A press of the left button: what clicks a window.
inline bool left_press(const Input& input) {
    return input.is_mouse && input.mouse.pressed &&
           input.mouse.button == platform::MouseButton::left;
}

// Whether cell (x, y) lies on the body (left, top)-(right, bottom) or on what its frame and
// shadow cover around it.
inline bool on_window(int x, int y, int left, int top, int right, int bottom, Reach reach) {
    return x >= left - reach.left && x <= right + reach.right && y >= top - reach.top &&
           y <= bottom + reach.bottom;
}

// The cursor kept for a scope: its state (the position and the held wrap), and where asked,
// whether it shows; at the end of the scope whether it shows is given back first, then the state.
class KeepCursor {
public:
    // Keeps the state alone.
    KeepCursor() : state_(screen::get_cursor_state()), kept_position_(true) {}
    // Shows the cursor (`show` 1) or hides it (0) for the scope, and keeps the state too unless
    // `keep_position` is false: then the cursor stays where the scope leaves it.
    explicit KeepCursor(int16_t show, bool keep_position = true)
        : state_(screen::get_cursor_state()), shown_(screen::display_cursor(show)),
          kept_position_(keep_position) {}
    ~KeepCursor() {
        if (shown_ >= 0) {
            screen::display_cursor(shown_);
        }
        if (kept_position_) {
            screen::set_cursor_state(state_);
        }
    }
    KeepCursor(const KeepCursor&) = delete;
    KeepCursor& operator=(const KeepCursor&) = delete;

private:
    screen::CursorState state_;
    int16_t shown_ = -1; // 1 shown, 0 hidden before the scope; -1 when not kept
    bool kept_position_;
};

// Text entry on for a scope (a paste types into the field that reads the keys), then back as it
// was.
class TextEntry {
public:
    TextEntry() : was_(platform::console_text_entry(true)) {}
    ~TextEntry() { platform::console_text_entry(was_); }
    TextEntry(const TextEntry&) = delete;
    TextEntry& operator=(const TextEntry&) = delete;

private:
    bool was_;
};

// Each file's state back to how a program finds it, by assigning it a fresh value (toolkit::reset
// calls them all): the windows closed first and the pick list's copies freed.
void reset_video_config();
void reset_windows();
void reset_prompt_scheme();
void reset_menu_scheme();
void reset_box_schemes();
void reset_pick_list();
void reset_session();
void reset_attention();

} // namespace toolkit::internal
