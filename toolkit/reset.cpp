#include "toolkit/reset.h"

#include "toolkit/toolkit.h"

namespace toolkit {

void reset() {
    video_config = {};
    status_scheme = {};
    message_scheme = {};
    pick_list_clear();
    pick_list.menu = {};
}

} // namespace toolkit
