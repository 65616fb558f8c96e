// The toolkit's pick list on its own, for the pty benchmark: the names of the files in a
// directory, sorted, over the blank screen, in the menu colours of the toolkit demo.
//
//     pick-list-bench directory title
//
// Ends with 0 when a name was chosen, 1 on Esc, 2 when there is nothing to pick.

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "screen/text_screen.h"
#include "toolkit/toolkit.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        return 2;
    }
    std::vector<std::string> names;
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator(argv[1], error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    if (names.empty()) {
        return 2;
    }
    toolkit::video_init(2);
    screen::display_cursor(0);
    toolkit::menu_scheme = toolkit::blue_scheme;
    for (const std::string& name : names) {
        toolkit::pick_list_add(name.c_str());
    }
    return toolkit::pick_list_choose(argv[2]) < 0 ? 1 : 0;
}
