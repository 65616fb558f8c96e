#include "editor/reset.h"

#include <cstring>

#include "editor/driver.h"

namespace editor {

void reset() {
    reset_config_file();
    saved_cursor = {};
    std::memset(menu_lines, 0, sizeof menu_lines);
    std::memset(input_buffer, 0, sizeof input_buffer);
    menu_choice = 0;
    main_menu = {};
    format_menu = {};
}

} // namespace editor
