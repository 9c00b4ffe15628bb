// Benchmarks of the board's hot paths: the pair search over a whole board (the dead-board check and the
// hint) and one pair test. Run by hand: build/pairfall_bench.
#include <benchmark/benchmark.h>

#include <map>
#include <random>

#include "rules/gctr.h"
#include "rules/sqr.h"
#include "platform/headless/headless.h"
#include "ui/game_app.h"

const std::map<std::string, std::string>& pairfall_shipped_assets();

namespace {

struct Board {
  eng::headless::HeadlessPlatform platform;
  pairfall::GameApp app;
  explicit Board(double empty)
      : platform(options(), pairfall_shipped_assets()), app(platform.platform(), 1080, 1920) {
    app.launch();
    for (int i = 0; i < 200 && !app.game_started(); ++i) app.frame(1.0 / 60);
    app.frame(1.0 / 60);
    DT::LEVEL = 28;  // an 8 x 10 level
    DT::SAVEALL = true;
    app.start_level();
    std::mt19937 rng(5);
    for (auto* o : GCtr::totalBlock)
      if (std::uniform_real_distribution<double>(0, 1)(rng) < empty) o->get<SQR>()->SetType(2);
  }
  static eng::headless::Options options() {
    eng::headless::Options o;
    o.data_dir = "/tmp/pairfall-bench";
    o.seed = 1;
    return o;
  }
};

void PairSearch(benchmark::State& state) {
  Board b(static_cast<double>(state.range(0)) / 100.0);
  for (auto _ : state) benchmark::DoNotOptimize(GCtr::find_pair());
}
BENCHMARK(PairSearch)->Arg(0)->Arg(40)->Arg(80);

void PairTest(benchmark::State& state) {
  Board b(0.5);
  GCtr::blockA = GCtr::totalBlock.front();
  GCtr::blockB = GCtr::totalBlock.back();
  for (auto _ : state) benchmark::DoNotOptimize(GCtr::Checklineconnect());
  GCtr::blockA = GCtr::blockB = nullptr;
}
BENCHMARK(PairTest);

}  // namespace

BENCHMARK_MAIN();
