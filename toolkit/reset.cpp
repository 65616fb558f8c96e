#include "toolkit/reset.h"

#include "toolkit/toolkit.h"

namespace toolkit {

void reset() {
    while (window_stack.depth > 0) {
        close_window();
    }
    window_stack = {};
    video_config = {};
    prompt_scheme = {};
    menu_scheme = {};
    status_scheme = {};
    message_scheme = {};
    pick_list_clear();
    pick_list.menu = {};
}

} // namespace toolkit
