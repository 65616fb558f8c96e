#pragma once
// A terminal emulator (libvterm) to play rendered bytes into, and what it then shows.

#include <vterm.h>

#include <string>

class Emulator {
public:
    Emulator(int columns, int rows, bool utf8) : columns_(columns), rows_(rows) {
        vt_ = vterm_new(rows, columns);
        vterm_set_utf8(vt_, utf8 ? 1 : 0);
        screen_ = vterm_obtain_screen(vt_);
        callbacks_.settermprop = &Emulator::on_termprop;
        vterm_screen_set_callbacks(screen_, &callbacks_, this);
        vterm_screen_reset(screen_, 1);
        // What the session sends before the first frame: cursor hidden, autowrap off.
        feed("\x1b[?25l\x1b[?7l\x1b(B");
    }
    ~Emulator() { vterm_free(vt_); }
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

    void feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

    VTermScreenCell cell(int x, int y) const {
        VTermScreenCell c{};
        vterm_screen_get_cell(screen_, VTermPos{.row = y, .col = x}, &c);
        return c;
    }
    // The character of a cell; an erased cell is a space.
    char32_t glyph(int x, int y) const {
        uint32_t c = cell(x, y).chars[0];
        return c == 0 ? U' ' : static_cast<char32_t>(c);
    }
    VTermPos cursor() const {
        VTermPos pos{};
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
        return pos;
    }
    bool cursor_visible() const { return cursor_visible_; }
    int columns() const { return columns_; }
    int rows() const { return rows_; }

private:
    static int on_termprop(VTermProp prop, VTermValue* value, void* user) {
        if (prop == VTERM_PROP_CURSORVISIBLE) {
            static_cast<Emulator*>(user)->cursor_visible_ = value->boolean != 0;
        }
        return 1;
    }

    int columns_;
    int rows_;
    VTerm* vt_;
    VTermScreen* screen_;
    VTermScreenCallbacks callbacks_{};
    bool cursor_visible_ = true;
};
