// In-process benchmarks: Google Benchmark inside a QApplication (offscreen
// unless a platform is chosen), with the application's debug output dropped so
// that the terminal stays readable.

#include "benchprocess.h"

#include <QApplication>

#include <benchmark/benchmark.h>

int main(int argc, char *argv[])
{
    prepareBenchProcess();
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
