#pragma once
// Tests: puts the platform back as a program finds it at start (blank pages, cursor at the top
// left and visible, no planned allocation failure, headless script and frames empty), with an
// adapter of `kind`.

#include "platform/pc/adapter.h"

namespace platform {

void reset(AdapterKind kind = AdapterKind::colour);

} // namespace platform
