/*
 * Returns the toolkit's global state to its starting values by running one internal reset after
 * another in fixed order.
 */
#include "toolkit/reset.h"

#include "toolkit/internal.h"

namespace toolkit {

void reset() {
    internal::reset_windows();
    internal::reset_pick_list();
    internal::reset_video_config();
    internal::reset_prompt_scheme();
    internal::reset_menu_scheme();
    internal::reset_box_schemes();
    internal::reset_session();
    internal::reset_attention();
}

} // namespace toolkit
