#include "editor/reset.h"

#include <cstring>

#include "editor/config_file.h"
#include "editor/driver.h"

namespace editor {

void reset() {
    config = {};
    std::memset(config_path, 0, sizeof config_path);
    save_error = 0;
    locate_error = 0;
    saved_cursor = {};
    std::memset(menu_lines, 0, sizeof menu_lines);
    std::memset(input_buffer, 0, sizeof input_buffer);
    menu_choice = 0;
    main_menu = {};
    format_menu = {};
}

} // namespace editor
