// The pick list: texts collected at run time, shown as a pop-up menu in menu_scheme.

#include <cstring>

#include "platform/pc/heap.h"
#include "toolkit/toolkit.h"

namespace toolkit {

namespace {

constexpr size_t copy_slack = 10; // each copy's block is its length plus this many bytes

} // namespace

PickList pick_list{};

int16_t pick_list_add(const char* text) {
    // A full list refuses the text, as a failed allocation does: the list stays as it was.
    if (text == nullptr || pick_list.count >= pick_list_max_texts) {
        return 0;
    }
    size_t length = std::strlen(text);
    auto* copy = static_cast<char*>(platform::heap_allocate(length + copy_slack));
    auto slot = static_cast<size_t>(pick_list.count);
    pick_list.texts[slot] = copy; // null on failure, so the next add uses this slot again
    if (copy == nullptr) {
        return 0;
    }
    std::memcpy(copy, text, length + 1);
    ++pick_list.count;
    return 1;
}

int16_t pick_list_show(const char* title, int16_t close_after, int16_t initial) {
    MenuDef& menu = pick_list.menu;
    menu.count = pick_list.count;
    for (size_t i = 0; i < static_cast<size_t>(pick_list.count); ++i) {
        menu.items[i] = pick_list.texts[i];
    }
    menu.scheme = &menu_scheme;
    menu.border = border_single;
    menu.shadow = 1;
    menu.title = title;
    return popup_menu(&menu, -1, -1, close_after, initial);
}

int16_t pick_list_choose(const char* title) { return pick_list_show(title, 1, 0); }

void pick_list_clear() {
    for (char*& text : pick_list.texts) {
        if (text != nullptr) {
            platform::heap_free(text);
            text = nullptr;
        }
    }
    pick_list.count = 0;
}

namespace internal {

void reset_pick_list() {
    pick_list_clear();
    pick_list = {};
}

} // namespace internal
} // namespace toolkit
