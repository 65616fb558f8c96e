#pragma once

namespace toolkit {

// Tests: closes every window (freeing what it saved), empties the pick list, zeroes the colour
// schemes and the video configuration.
void reset();

} // namespace toolkit
