#pragma once

#include <benchmark/benchmark.h>

namespace tessaly::bench {

// Runs the benchmarks the command line names (all by default) once the program's Qt application
// object exists, and gives the program's exit code: 1 for arguments the library does not know.
inline int runBenchmarks(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace tessaly::bench
