// The toolkit as a library: a long task with a window that shows its progress.
//
//     toolkit-long-task [steps [milliseconds a step]]
//
// It starts the session itself, so that without a terminal it can go on without the screen (its
// own message and status, not the toolkit's); it takes Ctrl+C, so that the task stops early and
// still reports; it refreshes the window at every step without waiting for a key; it writes its
// texts in UTF-8 and turns them into the screen's code page; its window closes with its scope;
// and it gives the terminal back before it prints its result, which so lands on the normal
// screen.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "screen/text_screen.h"
#include "toolkit/toolkit.h"

namespace {

constexpr int bar_width = 40;
constexpr int16_t left = 19; // the window's body: columns 19-60, rows 10-13
constexpr int16_t top = 10;

// Text position row, column (1-based) in fg on bg.
void put(int16_t row, int16_t column, int16_t fg, int16_t bg, const std::string& text) {
    screen::set_background_color(bg);
    screen::set_text_color(fg);
    screen::set_text_position(row, column);
    screen::output_text(text.c_str());
}

// The bar after `done` of `steps` steps, and the count under it.
void draw_progress(int done, int steps) {
    int filled = done * bar_width / steps;
    std::string bar(static_cast<size_t>(filled), '\xDB');
    bar.append(static_cast<size_t>(bar_width - filled), '\xB0');
    put(top + 2, left + 2, 14, 1, bar);
    char count[bar_width + 1];
    std::snprintf(count, sizeof count, "Step %-6d of %-6d", done, steps);
    put(top + 3, left + 2, 15, 1, count);
}

// The task without a screen: the same steps, said on standard error.
int run_without_screen(int steps, int step_ms) {
    std::fprintf(stderr, "toolkit-long-task: no terminal (%s): counting without the screen\n",
                 toolkit::screen_error());
    for (int done = 1; done <= steps; ++done) {
        std::this_thread::sleep_for(std::chrono::milliseconds(step_ms));
    }
    std::printf("counted %d of %d steps\n", steps, steps);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    int steps = argc > 1 ? std::atoi(argv[1]) : 40;
    int step_ms = argc > 2 ? std::atoi(argv[2]) : 50;
    if (steps < 1 || step_ms < 0) {
        std::fprintf(stderr, "usage: toolkit-long-task [steps [milliseconds a step]]\n");
        return 64;
    }

    toolkit::take_break(1); // Ctrl+C stops the task; the program still reports and cleans up
    int done = 0;
    bool stopped = false;
    {
        toolkit::ScreenSession session;
        if (session.status() != 0) {
            return run_without_screen(steps, step_ms);
        }
        toolkit::fill_schemes(); // the message box below reads message_scheme
        constexpr toolkit::ColorScheme scheme = {.frame_bg = toolkit::colour::blue,
                                                 .frame_fg = toolkit::colour::white,
                                                 .highlight_bg = toolkit::colour::black,
                                                 .highlight_fg = toolkit::colour::black,
                                                 .body_bg = toolkit::colour::blue,
                                                 .body_fg = toolkit::colour::light_grey};
        toolkit::Window window(toolkit::border_double, 1, u8"Zählen im Café", &scheme, left, top,
                               left + bar_width + 3, top + 3);
        put(top + 1, left + 2, 7, 1, "Counting, a step at a time: Ctrl+C stops.");
        for (done = 0; done < steps; ++done) {
            draw_progress(done, steps);
            toolkit::refresh_screen(); // seen now, though no key is read
            std::this_thread::sleep_for(std::chrono::milliseconds(step_ms));
            if (toolkit::break_pressed() != 0) {
                stopped = true;
                break;
            }
        }
        draw_progress(done, steps);
        toolkit::message_box(stopped ? "Stopped by Ctrl+C. Press a key." : "Done. Press a key.");
    } // the window closes, and the session ends here: the terminal is given back

    if (stopped) {
        std::printf("stopped by Ctrl+C after %d of %d steps\n", done, steps);
    } else {
        std::printf("counted %d of %d steps\n", done, steps);
    }
    return 0;
}
