#include "toolkit/reset.h"

#include "toolkit/toolkit.h"

namespace toolkit {

void reset() { video_config = {}; }

} // namespace toolkit
