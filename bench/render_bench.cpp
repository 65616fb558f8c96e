// What presenting costs: the editor's first menu frame and a highlight bar move, in bytes (the
// "bytes" counter: per present) and in time, in each terminal profile.

#include <benchmark/benchmark.h>

#include <string>

#include "platform/terminal/renderer.h"
#include "tests/terminal/frames.h"

namespace {

using platform::ColourProfile;

platform::TerminalTraits traits_of(const benchmark::State& state) {
    auto colours = static_cast<ColourProfile>(state.range(0));
    return frames::traits(colours, state.range(1) != 0);
}

void FirstMenuFrame(benchmark::State& state) {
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

void HighlightMove(benchmark::State& state) {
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

void UnchangedFrame(benchmark::State& state) {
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

// Profiles by number (sixteen, eight_bold, true_colour, monochrome) and UTF-8 or not.
void profiles(benchmark::internal::Benchmark* b) {
    b->ArgNames({"profile", "utf8"});
    for (int profile = 0; profile < 4; ++profile) {
        for (int utf8 : {1, 0}) {
            b->Args({profile, utf8});
        }
    }
}

BENCHMARK(FirstMenuFrame)->Apply(profiles);
BENCHMARK(HighlightMove)->Apply(profiles);
BENCHMARK(UnchangedFrame)->Args({0, 1})->ArgNames({"profile", "utf8"});

} // namespace

BENCHMARK_MAIN();
