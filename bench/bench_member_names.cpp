// The rule every name from outside is held to, on the import's path for each member and each father:
// 100,000 names that keep their text (the usual case) and 100,000 that lose markup.
#include <benchmark/benchmark.h>
#include <QString>
#include <vector>

#include "store/member_name.h"

namespace {

std::vector<QString> Names(bool markup) {
    std::vector<QString> names;
    for (int i = 0; i < 100000; ++i)
        names.push_back(markup ? QStringLiteral("王{%1}某%").arg(i) : QStringLiteral("王某某%1").arg(i));
    return names;
}

void BM_CleanMemberName(benchmark::State& state) {
    const std::vector<QString> names = Names(state.range(0) != 0);
    for (auto _ : state)
        for (const QString& name : names) benchmark::DoNotOptimize(CleanMemberName(name, -1));
}

void BM_IncomingMemberName(benchmark::State& state) {
    const std::vector<QString> names = Names(state.range(0) != 0);
    for (auto _ : state)
        for (const QString& name : names) benchmark::DoNotOptimize(IncomingMemberName(name));
}

BENCHMARK(BM_CleanMemberName)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IncomingMemberName)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
