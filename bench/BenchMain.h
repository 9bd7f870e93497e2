#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tessaly::bench {

namespace detail {

inline std::vector<std::function<void()>> &endings()
{
    static std::vector<std::function<void()>> done;
    return done;
}

} // namespace detail

// What the benchmarks of a program share (a clinic, a window, a camera session) is made by the
// first that needs it, kept in slot for the others, and destroyed once the last has run, while
// the program's Qt application object still exists: a window or a timer that outlives it (as a
// function's static object would, destroyed after main returns) stops its timers in a thread Qt
// has already let go of and crashes the program at its exit.
template <class T, class Make>
T &shared(std::unique_ptr<T> &slot, Make make)
{
    if (!slot) {
        slot = make();
        detail::endings().push_back([&slot] { slot.reset(); });
    }
    return *slot;
}

// Runs the benchmarks the command line names (all by default) once the program's Qt application
// object exists, and gives the program's exit code: 1 for arguments the library does not know.
inline int runBenchmarks(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The last made goes first: it may stand on what was made before it.
    std::vector<std::function<void()>> &endings = detail::endings();
    while (!endings.empty()) {
        std::function<void()> end = std::move(endings.back());
        endings.pop_back();
        end();
    }
    return 0;
}

} // namespace tessaly::bench
