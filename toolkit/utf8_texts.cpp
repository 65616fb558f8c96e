// The toolkit's calls with UTF-8 texts: each text turned into code page 437 once, for the call or,
// for a menu, for as long as the menu lives.

#include <string>
#include <string_view>

#include "toolkit/toolkit.h"

namespace toolkit {

// Each free function builds a temporary Text from its UTF-8 argument and passes its c_str() to the
// const char* overload of the same name, which does the work and supplies any result. The
// temporary lasts until that call returns, so the pointer is good only during it. Menu instead
// keeps converted strings in texts_ and points def_ at them.
void open_window(int16_t style, int16_t shadow, std::u8string_view title, const ColorScheme* scheme,
                 int16_t left, int16_t top, int16_t right, int16_t bottom) {
    open_window(style, shadow, Text(title).c_str(), scheme, left, top, right, bottom);
}

int16_t prompt_line(std::u8string_view label, char* buffer, int16_t max_len) {
    return prompt_line(Text(label).c_str(), buffer, max_len);
}

int16_t confirm_box(std::u8string_view text, int16_t col, int16_t row, int16_t style,
                    int16_t shadow, const ColorScheme* scheme) {
    return confirm_box(Text(text).c_str(), col, row, style, shadow, scheme);
}

void message_box(std::u8string_view text) { message_box(Text(text).c_str()); }

void status_line_at(std::u8string_view text, int16_t row) {
    status_line_at(Text(text).c_str(), row);
}

void status_line(std::u8string_view text) { status_line(Text(text).c_str()); }

int16_t pick_list_add(std::u8string_view text) { return pick_list_add(Text(text).c_str()); }

int16_t pick_list_show(std::u8string_view title, int16_t close_after, int16_t initial) {
    return pick_list_show(Text(title).c_str(), close_after, initial);
}

int16_t pick_list_choose(std::u8string_view title) { return pick_list_choose(Text(title).c_str()); }

Menu::Menu(std::u8string_view title, std::initializer_list<std::u8string_view> items,
           const ColorScheme* scheme, int16_t border, int16_t shadow) {
    // The copy in texts_ outlives the temporary Text; def_ holds bare pointers into these strings,
    // so they must not move or change while def_ is in use.
    texts_.emplace_back(Text(title).view());
    def_.title = texts_.front().c_str();
    def_.scheme = scheme;
    def_.border = border;
    def_.shadow = shadow;
    for (std::u8string_view item : items) {
        add(item);
    }
}

int16_t Menu::add(std::u8string_view item) {
    // The cast changes only the pointer type: the bytes stay UTF-8 until the other overload
    // converts them.
    return add(std::string_view(reinterpret_cast<const char*>(item.data()), item.size()));
}

int16_t Menu::add(std::string_view item) {
    // A full menu returns 0 before anything is stored, so texts_ and def_ stay in step.
    if (def_.count >= menu_max_items) {
        return 0;
    }
    texts_.emplace_back(Text(item).view());
    // With count at 3, the item goes into items[3] and count becomes 4.
    def_.items[static_cast<size_t>(def_.count)] = texts_.back().c_str();
    ++def_.count;
    return 1;
}

} // namespace toolkit
