// Benchmarks of the path finder on the board model against a breadth-first reference: the pair test, the
// whole-board first pair, and "any move" on boards that have none, on boards of 8 x 10, 18 x 8 and 24 x 12 at
// three fills, each row over a seeded set of 200 boards, one call on each in turn. Run by hand on an optimised build:
// build/tools/bench/pairfall_bench. Before any timing both searches must give the same answers on every board; the run
// ends with a table of times and allocations per call.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/board.h"
#include "core/path_finder.h"
#include "tools/bench/alloc_count.h"
#include "tools/bench/bench_boards.h"
#include "tools/bench/bfs_reference.h"

namespace {

using bench::Fill;
using bench::Size;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "pairfall_bench: the model and the breadth-first reference disagree: %s\n", what.c_str());
  std::exit(1);
}

// One row of the closing table: a board, a fill, an operation, and what each side measured.
struct Row {
  std::string board, fill, op;
  int calls = 1;              // calls per benchmark iteration
  std::vector<double> ns[2];  // per call, one entry per repetition: model, reference
  double allocs[2] = {0, 0};
};
std::vector<Row> g_rows;
std::map<std::string, std::pair<std::size_t, int>> g_names;  // benchmark name -> row, side

// Allocations per call of a workload, counted outside the timed loop after one warm-up run.
template <class Work>
double allocations_per_call(Work work, int calls) {
  work();
  const std::uint64_t before = bench::allocations();
  constexpr int kRuns = 20;
  for (int i = 0; i < kRuns; ++i) work();
  return static_cast<double>(bench::allocations() - before) / (kRuns * calls);
}

// Registers one row: the same workload run by the model (side 0) and by the reference (side 1).
template <class Model, class Reference>
void add_row(const std::string& board, const std::string& fill, const std::string& op, int calls, Model model,
             Reference reference) {
  const std::size_t row = g_rows.size();
  g_rows.push_back({board, fill, op, calls, {}, {}});
  auto add = [&](int side, auto work) {
    const std::string name = op + "/" + board + "/" + fill + (side == 0 ? "/model" : "/reference");
    g_names[name] = {row, side};
    benchmark::RegisterBenchmark(name.c_str(), [row, side, calls, work](benchmark::State& state) {
      g_rows[row].allocs[side] = allocations_per_call(work, calls);
      for (auto _ : state) work();
      state.counters["allocs/call"] = g_rows[row].allocs[side];
      state.counters["ns/call"] = benchmark::Counter(
          static_cast<double>(calls), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    })->Unit(benchmark::kNanosecond);
  };
  add(0, model);
  add(1, reference);
}

struct TestPair {
  int a, b;
};

// The pair test is asked only of two shown tiles of one kind: every such pair of the board.
std::vector<TestPair> same_kind_pairs(const board::Board& b) {
  std::vector<TestPair> out;
  for (int i = 0; i < b.size(); ++i)
    for (int j = i + 1; j < b.size(); ++j)
      if (b.shown(i) && b.shown(j) && b.type(i) == b.type(j)) out.push_back({i, j});
  return out;
}

std::string where(const Size& s, Fill f, const char* board) {
  return std::string(s.name) + " " + bench::fill_name(f) + " (" + board + " board)";
}

bench::BfsReference g_reference;

void check(const Size& s, Fill f, const board::Board& live, const std::vector<TestPair>& pairs,
           const board::Board& dead) {
  for (const TestPair& p : pairs)
    if (board::connect(live, p.a, p.b) != g_reference.connect(live, p.a, p.b))
      fail("connect " + std::to_string(p.a) + "-" + std::to_string(p.b) + " on " + where(s, f, "live"));
  // The first tile with a partner is the same; the partner may differ, as the probe order picks the model's.
  const board::Pair m = board::first_pair(live), r = g_reference.first_pair(live);
  if (m.b < 0 || r.b < 0 || m.a != r.a) fail("first_pair on " + where(s, f, "live"));
  if (live.type(m.b) != live.type(m.a) || !g_reference.connect(live, m.a, m.b))
    fail("first_pair's partner on " + where(s, f, "live"));
  if (board::any_move(dead) || g_reference.any_move(dead)) fail("a move on " + where(s, f, "dead"));
  // A dead board is dead through every tile: each tile's own search finds nothing either way.
  for (int i = 0; i < dead.size(); ++i)
    if (dead.shown(i) &&
        (board::partner(dead, i, dead.type(i)) >= 0 || g_reference.partner(dead, i, dead.type(i)) >= 0))
      fail("a partner of cell " + std::to_string(i) + " on " + where(s, f, "dead"));
}

// A row's boards: a seeded set, so that a row measures the searches over many boards rather than one board
// the branch predictor learns.
constexpr int kBoardsPerRow = 200;

// Kept alive for the benchmarks, which hold references (a deque: its elements stay where they are).
std::deque<std::vector<board::Board>> g_live, g_dead;
std::deque<std::vector<std::vector<TestPair>>> g_pairs;

void register_all() {
  for (const Size& s : bench::kSizes)
    for (const Fill f : bench::kFills) {
      const unsigned base = static_cast<unsigned>(s.W * 100 + s.H) * 1000 + static_cast<unsigned>(f) * 100000;
      std::vector<board::Board>& live = g_live.emplace_back();
      std::vector<board::Board>& dead = g_dead.emplace_back();
      std::vector<std::vector<TestPair>>& pairs = g_pairs.emplace_back();
      std::size_t pair_count = 0;
      int tiles = 0, dead_tiles = 0;
      for (unsigned seed = base; static_cast<int>(dead.size()) < kBoardsPerRow; ++seed) {
        if (seed - base > 20 * kBoardsPerRow) {
          std::fprintf(stderr, "pairfall_bench: too few boards without a move found for %s %s\n", s.name,
                       bench::fill_name(f));
          std::exit(1);
        }
        auto none = bench::dead_board(s, f, seed, g_reference);
        if (!none) continue;
        live.push_back(bench::live_board(s, f, seed));
        dead.push_back(*none);
        pairs.push_back(same_kind_pairs(live.back()));
        check(s, f, live.back(), pairs.back(), dead.back());
        pair_count += pairs.back().size();
        tiles += live.back().shown_count();
        dead_tiles += dead.back().shown_count();
      }
      std::printf(
          "%-6s %-12s %d boards: %5.1f tiles and %6.1f same-kind pairs a live board, %5.1f tiles a board "
          "with no move\n",
          s.name, bench::fill_name(f), kBoardsPerRow, static_cast<double>(tiles) / kBoardsPerRow,
          static_cast<double>(pair_count) / kBoardsPerRow, static_cast<double>(dead_tiles) / kBoardsPerRow);

      const std::string fill = bench::fill_name(f);
      add_row(
          s.name, fill, "connect", static_cast<int>(pair_count),
          [&live, &pairs] {
            for (std::size_t k = 0; k < live.size(); ++k)
              for (const TestPair& p : pairs[k]) benchmark::DoNotOptimize(board::connect(live[k], p.a, p.b));
          },
          [&live, &pairs] {
            for (std::size_t k = 0; k < live.size(); ++k)
              for (const TestPair& p : pairs[k]) benchmark::DoNotOptimize(g_reference.connect(live[k], p.a, p.b));
          });
      // One call on each board in turn: single calls, not one board asked again and again.
      add_row(
          s.name, fill, "first_pair", kBoardsPerRow,
          [&live] {
            for (const board::Board& b : live) benchmark::DoNotOptimize(board::first_pair(b));
          },
          [&live] {
            for (const board::Board& b : live) benchmark::DoNotOptimize(g_reference.first_pair(b));
          });
      add_row(
          s.name, fill, "any_move (none)", kBoardsPerRow,
          [&dead] {
            for (const board::Board& b : dead) benchmark::DoNotOptimize(board::any_move(b));
          },
          [&dead] {
            for (const board::Board& b : dead) benchmark::DoNotOptimize(g_reference.any_move(b));
          });
    }
}

// Passes every run on to the console and keeps the times per call for the table.
class TableReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const auto it = g_names.find(run.run_name.function_name);
      if (it == g_names.end()) continue;
      Row& row = g_rows[it->second.first];
      const double ns = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9;
      row.ns[it->second.second].push_back(ns / row.calls);
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

std::string cpu_model() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
  return "unknown";
}

void print_table() {
  std::printf("\nmachine: %u threads, %s\n\n", std::thread::hardware_concurrency(), cpu_model().c_str());
  std::printf(
      "| board | fill | operation | model ns/call | reference ns/call | ratio | allocations per call (model / "
      "reference) |\n");
  std::printf("|---|---|---|---:|---:|---:|---:|\n");
  int short_rows = 0, complete = 0;
  for (const Row& r : g_rows) {
    if (r.ns[0].empty() || r.ns[1].empty()) continue;  // filtered out of this run
    ++complete;
    const double m = median(r.ns[0]), ref = median(r.ns[1]), ratio = ref / m;
    short_rows += ratio < 3;
    std::printf("| %s | %s | %s | %.1f | %.1f | %.1f%s | %g / %g |\n", r.board.c_str(), r.fill.c_str(), r.op.c_str(), m,
                ref, ratio, ratio < 3 ? " (below 3)" : "", r.allocs[0], r.allocs[1]);
  }
  std::printf("\n%d of %d rows reach a ratio of 3.\n", complete - short_rows, complete);
  // The whole-board searches on their own: the first pair and "any move".
  double lowest = 0;
  bool any = false;
  for (const Row& r : g_rows) {
    if (r.ns[0].empty() || r.ns[1].empty() || r.op == "connect") continue;
    const double ratio = median(r.ns[1]) / median(r.ns[0]);
    lowest = any ? std::min(lowest, ratio) : ratio;
    any = true;
  }
  if (any)
    std::printf("whole-board searches (first_pair, any_move): lowest ratio %.1f, target >= 3: %s\n", lowest,
                lowest >= 3 ? "met" : "not met");
}

}  // namespace

int main(int argc, char** argv) {
#if !defined(__OPTIMIZE__)
  std::fputs("pairfall_bench: built without optimisation; the times say little\n", stderr);
#endif
  register_all();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TableReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  print_table();
  for (const Row& r : g_rows)
    if (!r.ns[0].empty() && r.allocs[0] != 0) {
      std::fprintf(stderr, "pairfall_bench: the model allocates in %s %s %s\n", r.board.c_str(), r.fill.c_str(),
                   r.op.c_str());
      return 1;
    }
  return 0;
}
