// SPDX-License-Identifier: MIT
#pragma once
// The text-mode window toolkit: its whole public interface. `man 3 tarnwick-toolkit` describes it
// with a picture of each window kind and an example; the first thing a program does is fill the
// colour schemes, which start black on black (fill_schemes, below).
//
// Text: every text the toolkit takes or gives (items, titles, messages, what a prompt reads) is
// code page 437, the PC's character set, one byte a character: "Caf\x82" shows "Café", and byte
// 0xC4 a line. utf8_to_cp437 turns a program's UTF-8 into it. The screen is shown on the terminal
// in the terminal's own character set.
//
// Coordinates: every toolkit routine and record takes 0-based screen cells, column first
// (column 0-79, row 0-24), rectangles as left, top, right, bottom, inclusive. The text screen
// services below it are 1-based, row first: cell (x, y) is text position (y + 1, x + 1).
// Colours are never put back: each drawing step sets the colours it needs and leaves them set.
// The toolkit-wide records (video_config, window_stack, the colour schemes, pick_list) are plain
// globals, each defined in the file that works on it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string>
#include <string_view>

#include "screen/text_screen.h"

namespace toolkit {

// The terminal session.
//
// The screen is drawn in memory and shown on the terminal (the controlling terminal, else the
// standard input and output when they are one) at every key wait, at a status line and at
// refresh_screen. A program that only draws and reads keys need do nothing more: the session
// starts at the first of those, and there ends the program with status no_terminal_status and a
// message on standard error when there is no terminal. A program that wants to go on without one
// starts the session itself first, and gives the terminal back with end_screen (or holds a
// ScreenSession, which does both).

constexpr int16_t no_terminal_status = 3;

// Takes the terminal and shows the screen as drawn so far. Returns 0, or no_terminal_status when
// there is no terminal to run on (TERM unset or dumb, no terminal device): the program goes on,
// nothing was sent to the terminal, and screen_error() says why. While the session runs it only
// refreshes; after end_screen it takes the terminal again.
int16_t start_screen();
// Why the last start_screen found no terminal ("TERM is not set", ...); "" when it found one.
const char* screen_error();
// Shows what was drawn now, without waiting for a key: a window put up before a long task is seen
// during it. Starts the session where none runs, as a key wait does.
void refresh_screen();
// Gives the terminal back as it was found (its modes, the normal screen and the cursor), so that
// what the program writes next to standard output lands on the normal screen. The next key wait
// or refresh takes it again. Harmless when repeated, or when the session never started.
void end_screen();

// The session for a scope: start_screen at construction, end_screen at destruction (also when an
// exception leaves the scope).
class ScreenSession {
public:
    ScreenSession() : status_(start_screen()) {}
    ~ScreenSession() { end_screen(); }
    ScreenSession(const ScreenSession&) = delete;
    ScreenSession& operator=(const ScreenSession&) = delete;
    // What start_screen returned: 0, or no_terminal_status (and screen_error() says why).
    int16_t status() const { return status_; }

private:
    int16_t status_;
};

// Where the operator's attention is. Screen readers and braille displays follow the terminal's
// cursor, shown or hidden. While a menu or a box waits with the cursor hidden, the terminal's
// cursor is left on what the operator is choosing or reading: the highlighted item's first
// character, the first character of a box's text (a status line's until its window closes). A
// prompt shows the cursor at its insertion point.

// A cell, 0-based, column first; x < 0: none.
struct AttentionPoint {
    int16_t x;
    int16_t y;
};
constexpr AttentionPoint no_attention = {-1, -1};

// For a program that draws its own window and waits for keys with the cursor hidden: the
// terminal's cursor is left on `point` (clamped to the screen; no_attention: where the last
// change was drawn) until it is set again, or until the window that was topmost when it was
// set closes. Returns the point before.
AttentionPoint set_attention(AttentionPoint point);
// 1: the terminal's cursor is also shown on the point of attention (for magnifiers and
// operators who follow the cursor by eye; TARNWICK_TERMINAL=+cursor says the same); 0: it is
// shown only where the screen's cursor is. Returns the setting before (1 or 0).
int16_t show_attention(int16_t show);

// Ctrl+C. By default it ends the program at once (by SIGINT, the terminal given back first), as
// the break key does on any terminal. A program that wants to clean up first takes it: with
// take_break(1), each Ctrl+C from the session's start on is only noted, and reported once:
// to break_pressed (which a long task asks between its steps), or as the key key_break to the
// next key wait, whichever asks first. Menus and boxes take key_break as any key they have no use
// for. take_break(0) gives Ctrl+C back. Returns the setting before (1 taken, 0 not).
int16_t take_break(int16_t take);
// 1 when Ctrl+C was pressed and not yet reported, else 0.
int16_t break_pressed();

// The mouse. By default a session takes it from the terminal where the terminal reports it: a
// click on a menu item chooses it, a click on a box that any key closes closes it, the wheel
// moves the bar; a click outside every window does nothing (Esc is the key that leaves).
// take_mouse(0) leaves it to the terminal, whose own selection (copy and paste) then works as ever;
// take_mouse(1) takes it again. Said before the session starts, it holds for the whole run; a
// session already running keeps what it started with. Returns the setting before (1 taken, 0 left).
int16_t take_mouse(int16_t take);

// 1 when the terminal shows the whole 80 x 25 screen, 0 when it is smaller (or there is no
// terminal). On a smaller terminal the part that fits is shown as long as nothing drawn lies
// outside it; once a cell off its edge holds something (a status line on row 24, say, on an
// 80 x 24 terminal), a notice of the size needed takes the screen's place until the terminal is
// made larger. A program asks before it draws, and keeps to the rows that show. Asks the terminal
// now, so a resize is seen; starts the session where none runs, as start_screen does.
int16_t screen_fits();

// Turns the UTF-8 text `utf8` into code page 437 in `out` (room for `size` bytes, NUL included):
// each character with a place there becomes its code, any other (or a malformed byte) a '?'. ASCII
// stays as it is, line breaks included; the PC symbols of the control codes are not produced, so a
// text never gains a control code. Stops when `out` is full. Returns the characters written.
size_t utf8_to_cp437(const char* utf8, char* out, size_t size);

// A UTF-8 text turned into code page 437 once, as utf8_to_cp437 turns it, and kept for as long as
// the Text lives: for the texts the toolkit only points to (a MenuDef's items and title), and
// for passing a program's std::string on (`message_box(toolkit::Text(name).c_str())`).
class Text {
public:
    Text() = default;
    explicit Text(std::string_view utf8);
    explicit Text(std::u8string_view utf8);
    const char* c_str() const { return text_.c_str(); }
    std::string_view view() const { return text_; }

private:
    std::string text_;
};

// Screen access and video setup.

using VideoConfig = screen::VideoConfig;

// Filled only by video_init; all zero before, which selects the colour page.
extern VideoConfig video_config;

// 0: an 80-column text mode (3, else 2, else 7); 1: a graphics mode (18, 16, 4, 8), or the
// program ends with the graphics card message and status no_graphics_card_status; any other kind
// changes nothing. Returns the mode in force afterwards.
int16_t video_init(int16_t kind);
constexpr int no_graphics_card_status = 10;

// The cell at (x, y) of the page that video_config's mode selects (7: monochrome, else colour).
// Off the screen it is a scratch cell that reads as a blank and keeps nothing written to it.
uint16_t& screen_cell(int16_t x, int16_t y);

// A saved rectangle; `cells` holds it column by column (column `left` top to bottom, then the
// next column), so restore walks it in the same order.
struct ScreenSave {
    int16_t left;
    int16_t top;
    int16_t right;
    int16_t bottom;
    uint16_t* cells; // owned
};

// Copies the rectangle (clipped to the screen) into a new ScreenSave; null when memory runs out,
// the screen unchanged.
[[nodiscard]] ScreenSave* save_rect(int16_t left, int16_t top, int16_t right, int16_t bottom);
// Puts every saved cell back where it was taken from and frees `save`; null does nothing.
void restore_rect(ScreenSave* save);
// Shades the last row and the last column of the rectangle (clipped to the screen): background
// and blink cleared, character and foreground kept.
void shadow_rect(int16_t left, int16_t top, int16_t right, int16_t bottom);

// Frames and the window stack.

struct ColorScheme {
    int16_t frame_bg;     // frame lines and title, 0-7
    int16_t frame_fg;     // 0-15
    int16_t highlight_bg; // menu bar and prompt field, 0-7
    int16_t highlight_fg; // 0-15
    int16_t body_bg;      // window body, 0-7
    int16_t body_fg;      // 0-15
};

// The sixteen colours of the PC's palette, by name: any of them for a foreground, the first eight
// for a background.
namespace colour {
constexpr int16_t black = 0;
constexpr int16_t blue = 1;
constexpr int16_t green = 2;
constexpr int16_t cyan = 3;
constexpr int16_t red = 4;
constexpr int16_t magenta = 5;
constexpr int16_t brown = 6;
constexpr int16_t light_grey = 7;
constexpr int16_t dark_grey = 8;
constexpr int16_t light_blue = 9;
constexpr int16_t light_green = 10;
constexpr int16_t light_cyan = 11;
constexpr int16_t light_red = 12;
constexpr int16_t light_magenta = 13;
constexpr int16_t yellow = 14;
constexpr int16_t white = 15;
} // namespace colour

// Ready-made schemes. The four toolkit-wide schemes (menu_scheme, prompt_scheme, status_scheme and
// message_scheme, below) start at zero, black on black, so a program that shows a menu, a prompt,
// a status line or a message box fills them first: fill_schemes does that in one call.
//
// The editor's menus and prompts: light grey on blue, the frame blue on light grey, the bar white
// on red.
inline constexpr ColorScheme blue_scheme = {.frame_bg = colour::light_grey,
                                            .frame_fg = colour::blue,
                                            .highlight_bg = colour::red,
                                            .highlight_fg = colour::white,
                                            .body_bg = colour::blue,
                                            .body_fg = colour::light_grey};
// Black on light grey, the frame too, the bar white on blue.
inline constexpr ColorScheme grey_scheme = {.frame_bg = colour::light_grey,
                                            .frame_fg = colour::black,
                                            .highlight_bg = colour::blue,
                                            .highlight_fg = colour::white,
                                            .body_bg = colour::light_grey,
                                            .body_fg = colour::black};
// Status lines: white on blue in a blue-on-grey frame, as the editor shows them.
inline constexpr ColorScheme status_line_scheme = {.frame_bg = colour::light_grey,
                                                   .frame_fg = colour::blue,
                                                   .highlight_bg = colour::blue,
                                                   .highlight_fg = colour::white,
                                                   .body_bg = colour::blue,
                                                   .body_fg = colour::white};
// Message boxes: white on red, so that they are not taken for a menu.
inline constexpr ColorScheme message_box_scheme = {.frame_bg = colour::light_grey,
                                                   .frame_fg = colour::red,
                                                   .highlight_bg = colour::red,
                                                   .highlight_fg = colour::white,
                                                   .body_bg = colour::red,
                                                   .body_fg = colour::white};

// Fills the four toolkit-wide schemes: menu_scheme and prompt_scheme with `menus`, status_scheme
// with `status`, message_scheme with `message`. With no arguments, the editor's look.
void fill_schemes(const ColorScheme& menus = blue_scheme,
                  const ColorScheme& status = status_line_scheme,
                  const ColorScheme& message = message_box_scheme);

using BorderStyle = int16_t;
constexpr BorderStyle border_none = 0;
constexpr BorderStyle border_single = 1;
constexpr BorderStyle border_double = 2; // and every value other than 0 and 1

// Draws the outline (left, top)-(right, bottom) in `style` (single for 1, double otherwise) and
// blanks its interior, all in fg on bg, one output_text per row. The colours stay set.
void draw_frame(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t style, int16_t fg,
                int16_t bg);

// Opens a window whose body is (left, top)-(right, bottom): saves what it will cover, shades the
// shadow, draws frame and title (" title ", for a nonzero style and a non-empty title), blanks the
// body and pushes the saved area on the window stack. Leaves the body colours current and the
// cursor where it stood. With window_depth_limit windows open it is refused: nothing is drawn,
// and the close_window paired with it does nothing.
void open_window(int16_t style, int16_t shadow, const char* title, const ColorScheme* scheme,
                 int16_t left, int16_t top, int16_t right, int16_t bottom);
// Closes the topmost window, giving back the cells under it (none when its save failed); the
// cursor stays where it is. With no window open, nothing.
void close_window();
// open_window with a UTF-8 title.
void open_window(int16_t style, int16_t shadow, std::u8string_view title, const ColorScheme* scheme,
                 int16_t left, int16_t top, int16_t right, int16_t bottom);

// Closes, when it is destroyed (its scope left by any way, an exception included) or at close(),
// every window opened since it was made that is still open, the latest first: a window closed
// by hand meanwhile is not closed twice, and one the toolkit refused is not closed at all.
class WindowScope {
public:
    WindowScope();
    ~WindowScope() { close(); }
    WindowScope(const WindowScope&) = delete;
    WindowScope& operator=(const WindowScope&) = delete;
    void close();

private:
    int16_t depth_; // the stack's depth when it was made
};

// A window for a scope: open_window at construction, closed as a WindowScope closes.
class Window : public WindowScope {
public:
    Window(int16_t style, int16_t shadow, const char* title, const ColorScheme* scheme,
           int16_t left, int16_t top, int16_t right, int16_t bottom) {
        open_window(style, shadow, title, scheme, left, top, right, bottom);
    }
    Window(int16_t style, int16_t shadow, std::u8string_view title, const ColorScheme* scheme,
           int16_t left, int16_t top, int16_t right, int16_t bottom) {
        open_window(style, shadow, title, scheme, left, top, right, bottom);
    }
};

constexpr int window_stack_size = 50;
constexpr int window_depth_limit = INT16_MAX;

// [0, depth) are the open windows, oldest first; an entry is null when its save failed. Windows
// opened beyond the table's 50 entries are kept in order behind it, so every close_window still
// removes the latest open.
struct WindowStack {
    std::array<ScreenSave*, window_stack_size> windows;
    int16_t depth;
};
extern WindowStack window_stack;

// Keyboard and line input.

constexpr uint16_t key_backspace = 8;
constexpr uint16_t key_enter = 13;
constexpr uint16_t key_esc = 27;
constexpr uint16_t key_up = 0x4800;
constexpr uint16_t key_down = 0x5000;
constexpr uint16_t key_home = 0x4700;
constexpr uint16_t key_end = 0x4F00;
constexpr uint16_t key_page_up = 0x4900;
constexpr uint16_t key_page_down = 0x5100;
constexpr uint16_t key_break = 3; // Ctrl+C, when the program takes it (take_break)

// Waits for a key: an ordinary key as its code (high byte 0); an extended key (prefix 0 or 224)
// as its scan code shifted left by 8.
uint16_t read_key();

// Waits for a key or a press of the left mouse button on the window opened last (its frame and
// shadow included; anywhere, with no window open), as a box that any key closes does
// (message_box): the key as read_key gives it, or 0 for the press. A press off that window and
// other mouse events are passed over.
uint16_t read_key_or_click();

// Colours of prompt_line; zero until the application fills it.
extern ColorScheme prompt_scheme;

// A one-line prompt across row 10: `label`, then a field of `max_len` cells. `buffer` has room for
// max_len + 1 characters and starts empty. A prompt too wide for the screen is moved left until
// its frame and shadow fit; if that is not enough its field is cut (to no less than half the row,
// the label cut to make room), and the field takes only what it shows. Returns 1 for Enter on a
// non-empty line, else 0 (Esc, or Enter on nothing); the buffer may hold what was typed either way.
// Leaves the highlight colours of prompt_scheme current and the cursor as it found it.
int16_t prompt_line(const char* label, char* buffer, int16_t max_len);
// prompt_line with a UTF-8 label; what is typed comes back in code page 437, as there.
int16_t prompt_line(std::u8string_view label, char* buffer, int16_t max_len);

// Reads a line at the cursor in the current colours until Enter, then writes "\n", which takes the
// cursor to the start of the next row. Esc does not end it. `buffer` has room for max_len + 1
// characters. The line stays on the cursor's row: past the last column characters are refused,
// as they are past max_len.
void read_line(char* buffer, int16_t max_len);

// The pop-up menu.

constexpr int menu_max_items = 500;

// A centred menu's body, w cells wide, starts at column menu_middle_column - w / 2. A program
// that opens a window of its own over its menus starts it there too, to stand square with them;
// the window's frame takes the cell round its body, and its shadow one column more on the right
// and one row more below.
constexpr int16_t menu_middle_column = 39;

struct MenuDef {
    int16_t count; // 1 to 500; 0 or less is a menu without items, more reads only the table
    std::array<const char*, menu_max_items> items; // the first `count`; a null item is empty
    const ColorScheme* scheme;                     // null: colour 0 throughout
    int16_t border;                                // a BorderStyle
    int16_t shadow;                                // nonzero: the window casts a shadow
    const char* title;                             // empty (or null) for none
};

// Colours of the pop-up menus the application builds, and of the pick list; zero until filled.
extern ColorScheme menu_scheme;

// Shows `menu` with its first body cell at column `col` (-1 centres it) and its first item on
// row `row` (-1 lets it place itself), the item `initial` highlighted first (brought into range).
// Up and Down move the bar a line, PgUp and PgDn the body's height, Home and End to the first and
// the last item, none past either end; the body scrolls as far as the move needs to keep the bar
// in view. Returns the index chosen with Enter, or -1 for Esc. `close_after` nonzero closes the
// window before returning; zero leaves it open for the caller's close_window. A menu without
// items returns -1 at once, its window (one blank row) left open or closed the same way. The
// cursor is put back as it was found; the body colours stay current.
int16_t popup_menu(const MenuDef* menu, int16_t col, int16_t row, int16_t close_after,
                   int16_t initial);
// popup_menu(menu, col, row, 1, 0).
int16_t popup_menu_at(const MenuDef* menu, int16_t col, int16_t row);
// Opens `menu`'s window and draws it as popup_menu(menu, col, row, 0, initial) shows it at its
// first key, the bar aside, and returns without reading one: a menu to stand behind something
// else. The caller closes it with close_window. The cursor is left as it was found; the body
// colours stay current.
void open_menu(const MenuDef* menu, int16_t col, int16_t row, int16_t initial);

// A menu that owns its texts, given in UTF-8 and turned into code page 437 once, as they are
// added: def() is a MenuDef that stays valid, items and title with it, as long as the Menu
// lives. The scheme is pointed to, as by a MenuDef, and is read at each show.
class Menu {
public:
    explicit Menu(std::u8string_view title = {},
                  std::initializer_list<std::u8string_view> items = {},
                  const ColorScheme* scheme = &menu_scheme, int16_t border = border_double,
                  int16_t shadow = 1);
    Menu(const Menu&) = delete; // def() points into the Menu's own texts
    Menu& operator=(const Menu&) = delete;
    // Appends an item; returns 1, or 0 (and nothing added) with menu_max_items held.
    int16_t add(std::u8string_view item);
    int16_t add(std::string_view item);
    const MenuDef* def() const { return &def_; }

private:
    std::deque<std::string> texts_; // the title first, then the items; a deque never moves them
    MenuDef def_{};
};

// Recolours cells left..right of `row` to fg on bg, waits for a key, puts the row back exactly and
// returns the key.
uint16_t highlight_bar(int16_t row, int16_t left, int16_t right, int16_t bg, int16_t fg);

// Message, status and confirm boxes.

// Colours of status lines and message boxes; zero (black on black) until the application fills
// them.
extern ColorScheme status_scheme;
extern ColorScheme message_scheme;

// Asks `text` in a box whose body starts at column `col` (-1 centres it) on row `row` (-1: row 10)
// and waits for Y or N (either case). Returns 1 for Y, 0 for N. Leaves no trace on the screen or
// the window stack, and the cursor as it found it. A null text is an empty one, in every box.
int16_t confirm_box(const char* text, int16_t col, int16_t row, int16_t style, int16_t shadow,
                    const ColorScheme* scheme);
// Shows `text` in a double-framed box on row 8 until any key or a click on the box; leaves no
// trace.
void message_box(const char* text);
// Puts up `text` centred on row `row` as a window on the stack, presents the screen and returns
// with the cursor just after the text; the application closes it with close_window. `row` is
// 0-based and kept within 1 to 22, so that the frame and the shadow stay on the screen: a row
// outside is moved to the nearest of them.
void status_line_at(const char* text, int16_t row);
void status_line(const char* text); // row 10
// The boxes with UTF-8 texts.
int16_t confirm_box(std::u8string_view text, int16_t col, int16_t row, int16_t style,
                    int16_t shadow, const ColorScheme* scheme);
void message_box(std::u8string_view text);
void status_line_at(std::u8string_view text, int16_t row);
void status_line(std::u8string_view text);

// A status line for a scope: status_line_at at construction, closed as a WindowScope closes.
class StatusLine : public WindowScope {
public:
    explicit StatusLine(const char* text, int16_t row = 10) { status_line_at(text, row); }
    explicit StatusLine(std::u8string_view text, int16_t row = 10) { status_line_at(text, row); }
};

// The dynamic pick list.

constexpr int pick_list_max_texts = 500;

struct PickList {
    int16_t count;                                // texts in the list
    std::array<char*, pick_list_max_texts> texts; // own copies, in the order added; null: none
    MenuDef menu;                                 // filled anew at each show
};
extern PickList pick_list;

// Appends a copy of `text`. The list keeps at most pick_list_max_texts: past them, as when memory
// runs out, the text is refused and the list stays as it was. Returns 1 for a text kept, 0 for
// one refused; pick_list.count is how many it holds.
int16_t pick_list_add(const char* text);
// Shows the list as a centred pop-up menu in menu_scheme; returns the index in order of adding,
// or -1 for Esc (and at once for an empty list, whose window popup_menu treats as for any menu).
int16_t pick_list_show(const char* title, int16_t close_after, int16_t initial);
int16_t pick_list_choose(const char* title); // pick_list_show(title, 1, 0)
// The pick list with UTF-8 texts and titles.
int16_t pick_list_add(std::u8string_view text);
int16_t pick_list_show(std::u8string_view title, int16_t close_after, int16_t initial);
int16_t pick_list_choose(std::u8string_view title);
// Frees every copy and empties the list.
void pick_list_clear();

} // namespace toolkit
