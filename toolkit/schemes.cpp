// The four toolkit-wide colour schemes filled in one call.

#include "toolkit/toolkit.h"

namespace toolkit {

void fill_schemes(const ColorScheme& menus, const ColorScheme& status, const ColorScheme& message) {
    menu_scheme = menus;
    prompt_scheme = menus;
    status_scheme = status;
    message_scheme = message;
}

} // namespace toolkit
