// What presenting costs: the editor's first menu frame, a highlight bar move and a list scrolling
// a line in its box, in bytes (the "bytes" counter: per present) and in time, in each terminal
// profile, plain (moves and SGR) and trusted with scroll regions, erase, REP and the DEC set.

#include <benchmark/benchmark.h>

#include <string>

#include "platform/terminal/render/renderer.h"
#include "tests/terminal/frames.h"

namespace {

using platform::ColourProfile;

platform::TerminalTraits traits_of(const benchmark::State& state) {
    auto colours = static_cast<ColourProfile>(state.range(0));
    platform::TerminalTraits traits = frames::traits(colours, state.range(1) != 0);
    return state.range(2) != 0 ? frames::capable(traits) : traits;
}

void first_menu_frame(benchmark::State& state) {
    platform::TerminalTraits traits = traits_of(state);
    platform::ScreenFrame menu = frames::menu(0);
    std::string out;
    for (auto _ : state) {
        platform::TerminalState shown = platform::unknown_terminal();
        out.clear();
        platform::render(menu, traits, shown, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(out.size());
}

void highlight_move(benchmark::State& state) {
    platform::TerminalTraits traits = traits_of(state);
    platform::ScreenFrame bars[2] = {frames::menu(0), frames::menu(1)};
    platform::TerminalState shown = platform::unknown_terminal();
    std::string out;
    platform::render(bars[0], traits, shown, out);
    int next = 1;
    for (auto _ : state) {
        out.clear();
        platform::render(bars[next], traits, shown, out);
        next ^= 1;
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(out.size());
}

// Down on the last line of a list of 18 in its box: every line moves up one.
void list_scroll(benchmark::State& state) {
    platform::TerminalTraits traits = traits_of(state);
    platform::ScreenFrame lists[2] = {frames::list_box(0, 17, 18), frames::list_box(1, 18, 18)};
    std::string out;
    platform::TerminalState start = platform::unknown_terminal();
    platform::render(lists[0], traits, start, out);
    for (auto _ : state) {
        platform::TerminalState shown = start;
        out.clear();
        platform::render(lists[1], traits, shown, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(out.size());
}

void unchanged_frame(benchmark::State& state) {
    platform::TerminalTraits traits = traits_of(state);
    platform::ScreenFrame menu = frames::menu(0);
    platform::TerminalState shown = platform::unknown_terminal();
    std::string out;
    platform::render(menu, traits, shown, out);
    for (auto _ : state) {
        out.clear();
        platform::render(menu, traits, shown, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(out.size());
}

// Profiles by number (sixteen, eight_bold, true_colour, monochrome), UTF-8 or not, plain or
// trusted with everything.
void profiles(benchmark::internal::Benchmark* b) {
    b->ArgNames({"profile", "utf8", "capable"});
    for (int profile = 0; profile < 4; ++profile) {
        for (int utf8 : {1, 0}) {
            for (int capable : {0, 1}) {
                b->Args({profile, utf8, capable});
            }
        }
    }
}

BENCHMARK(first_menu_frame)->Apply(profiles);
BENCHMARK(highlight_move)->Apply(profiles);
BENCHMARK(list_scroll)->Apply(profiles);
BENCHMARK(unchanged_frame)->Args({0, 1, 1})->ArgNames({"profile", "utf8", "capable"});

} // namespace

BENCHMARK_MAIN();
