// Damaged start databases through the engine binary: words of a builder database are
// changed (index-bearing words of the start step, random words of its integer and real
// parts, words of the file's header, step table and step header), and each run through
// start-up and one step must end in order: exit code 0, nothing on standard error (where
// the sanitizers report), no internal error, and a stop report of this run that either
// says the step was done or gives a failure state with a message in the listing. Two kinds
// of damage must never run: an item placed over the items before it (or into the
// directory), and a state value that is no number (or a coordinate beyond any model).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fem2d/common/item_names.h"
#include "tests/support/engine_run.h"
#include "tests/support/model_builder.h"

namespace kal::test {
namespace {

enum class Target {
  IndexWord,       // an index-bearing word of the start step's integer part
  IntWord,         // any word of the integer part
  RealWord,        // any word of the real part
  ControlReal,     // a word of the real run-control block, material or object record
  FileWord,        // a word of the file's header, index, step table or step header
  ItemOverlap,     // an item moved over the items before it, or into the directory
  NonFiniteState,  // a value of the state a step goes on from set to NaN or Infinity
};

const char* name(Target t) {
  switch (t) {
    case Target::IndexWord: return "IndexWord";
    case Target::IntWord: return "IntWord";
    case Target::RealWord: return "RealWord";
    case Target::ControlReal: return "ControlReal";
    case Target::FileWord: return "FileWord";
    case Target::ItemOverlap: return "ItemOverlap";
    case Target::NonFiniteState: return "NonFiniteState";
  }
  return "";
}

// The small model of every case: a 2 x 2 upsetting block, one step.
BuiltModel baseModel() {
  ModelSetup setup = upsettingSetup(1, 2, 2, 1.0, 1.0, 0.1, 100.0, 0.1);
  setup.stepsToRun = 1;
  return buildModel(setup);
}

std::int32_t mutatedInt(std::int32_t v, std::mt19937& rng) {
  const std::int32_t big = std::numeric_limits<std::int32_t>::max();
  switch (std::uniform_int_distribution<int>(0, 11)(rng)) {
    case 0: return 0;
    case 1: return -1;
    case 2: return 1;
    case 3: return v + 1;
    case 4: return v - 1;
    case 5: return static_cast<std::int32_t>(2LL * v > big ? big : 2LL * v);
    case 6: return v + 1000;
    case 7: return big;
    case 8: return std::numeric_limits<std::int32_t>::min();
    case 9: return -v;
    case 10: return std::uniform_int_distribution<std::int32_t>(-5, 200)(rng);
    default: return static_cast<std::int32_t>(rng());
  }
}

double mutatedReal(double v, std::mt19937& rng) {
  switch (std::uniform_int_distribution<int>(0, 9)(rng)) {
    case 0: return std::numeric_limits<double>::quiet_NaN();
    case 1: return std::numeric_limits<double>::infinity();
    case 2: return -std::numeric_limits<double>::infinity();
    case 3: return 0.0;
    case 4: return -v;
    case 5: return v * 1.0e6;
    case 6: return -1.0;
    case 7: return 1.0e300;
    case 8: return v + 1.0;
    default: {
      const std::uint64_t bits = (static_cast<std::uint64_t>(rng()) << 32) | rng();
      return std::bit_cast<double>(bits);
    }
  }
}

// Positions (0-based in the integer part) of the words that index arrays or size them.
std::vector<std::size_t> indexWords(const BuiltModel& m) {
  const std::vector<std::int32_t>& iw = m.step.iwork;
  std::vector<std::size_t> at = {0, 1, 2};
  auto item = [&](int k, int words) {
    const std::size_t start = static_cast<std::size_t>(m.iptr[static_cast<std::size_t>(k - 1)] - 1);
    for (int w = 0; w < words && start + static_cast<std::size_t>(w) < iw.size(); ++w)
      at.push_back(start + static_cast<std::size_t>(w));
  };
  for (std::size_t j = 3; j < static_cast<std::size_t>(iw[2] - 1); ++j)
    at.push_back(j);          // directory
  item(3, 2);                 // table directory
  item(4, 20 * m.numobj);     // object table
  item(5, 40);                // boundary nodes
  item(6, 40);                // boundary elements
  item(7, 4 * m.numel);       // connectivity
  item(8, m.numel);           // element materials
  item(9, 85);                // run-control words
  item(10, 2 * m.numnp + 3);  // node codes
  item(11, 2 * m.numnp);      // time-table numbers
  return at;
}

// Positions (0-based in the real part) of the run-control block, the material record and
// the object record.
std::vector<std::size_t> controlReals(const BuiltModel& m) {
  std::vector<std::size_t> at;
  for (int k : {4, 2, 6, 7}) {
    const std::size_t start = static_cast<std::size_t>(m.rptr[static_cast<std::size_t>(k - 1)] - 1);
    const std::size_t end = static_cast<std::size_t>(m.rptr[static_cast<std::size_t>(k)] - 1);
    for (std::size_t j = start; j < end && j < start + 100; ++j) at.push_back(j);
  }
  return at;
}

// Changes one big-endian 32-bit word of the file at the byte offset.
void changeFileWord(const std::filesystem::path& file, std::int64_t offset, std::mt19937& rng) {
  std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
  unsigned char b[4] = {};
  f.seekg(offset);
  f.read(reinterpret_cast<char*>(b), 4);
  const std::int32_t v =
      static_cast<std::int32_t>((std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) |
                                (std::uint32_t(b[2]) << 8) | b[3]);
  const std::uint32_t u = static_cast<std::uint32_t>(mutatedInt(v, rng));
  for (int k = 0; k < 4; ++k) b[k] = static_cast<unsigned char>(u >> (24 - 8 * k));
  f.seekp(offset);
  f.write(reinterpret_cast<const char*>(b), 4);
}

// Whether a target's damage must stop the run at start-up, with the stop code it gets.
int requiredStopCode(Target t) {
  switch (t) {
    case Target::ItemOverlap: return 1011;
    case Target::NonFiniteState: return 1012;
    default: return 0;
  }
}

// Moves the start of one item of the directory (big-endian words of the integer part) to a
// place before the item numbered below it, or into the directory itself (integer items).
std::string overlapItem(BuiltModel& m, std::mt19937& rng) {
  std::vector<std::int32_t>& iw = m.step.iwork;
  const bool real = std::uniform_int_distribution<int>(0, 1)(rng) == 1;
  const int last = real ? 129 : 62;
  const std::size_t dir = static_cast<std::size_t>(real ? iw[1] - 1 : iw[0] - 1);
  const std::int32_t first = real ? 1 : iw[2];
  for (;;) {
    const int k = std::uniform_int_distribution<int>(2, last)(rng);
    const std::int32_t before = iw[dir + static_cast<std::size_t>(k - 2)];
    std::int32_t to = 0;
    if (!real && std::uniform_int_distribution<int>(0, 3)(rng) == 0) {
      to = std::uniform_int_distribution<std::int32_t>(1, first - 1)(rng);  // the directory
    } else {
      if (before <= first) continue;  // nothing lies before the item's predecessor
      to = std::uniform_int_distribution<std::int32_t>(first, before - 1)(rng);
    }
    std::ostringstream what;
    what << (real ? "real" : "integer") << " item " << k << " "
         << iw[dir + static_cast<std::size_t>(k - 1)] << " -> " << to;
    iw[dir + static_cast<std::size_t>(k - 1)] = to;
    return what.str();
  }
}

// Sets one value of the state a step goes on from to a value that is no number (or a
// coordinate beyond any model's size).
std::string nonFiniteState(BuiltModel& m, std::mt19937& rng) {
  const item::RealItem state[] = {item::RZ,     item::URZ,    item::NODBCV, item::NODTMP,
                                  item::ELMSTS, item::EFSTRS, item::EPSRAT, item::EFEPS,
                                  item::RELDEN, item::OBJREC};
  const item::RealItem k =
      state[std::uniform_int_distribution<std::size_t>(0, std::size(state) - 1)(rng)];
  // The values the item holds in the builder's layout: up to the next item's start.
  const struct {
    int item, count;
  } s{k, m.rptr[static_cast<std::size_t>(k)] - m.rptr[static_cast<std::size_t>(k - 1)]};
  const int i = std::uniform_int_distribution<int>(1, s.count)(rng);
  const double values[] = {
      std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
      -std::numeric_limits<double>::infinity(), std::bit_cast<double>(~std::uint64_t{0}), 1.36e306};
  const int choices = s.item == item::RZ ? 5 : 4;  // the magnitude only for a coordinate
  const double v = values[std::uniform_int_distribution<int>(0, choices - 1)(rng)];
  const std::size_t at =
      static_cast<std::size_t>(m.rptr[static_cast<std::size_t>(s.item - 1)] - 1 + i - 1);
  std::ostringstream what;
  what << "real item " << s.item << " value " << i << " " << m.step.rwork[at] << " -> " << v;
  m.step.rwork[at] = v;
  return what.str();
}

struct Outcome {
  std::string what;  // the mutation
  EngineResult run;
  std::string report;
};

Outcome runCase(Target target, unsigned seed) {
  std::mt19937 rng(seed);
  BuiltModel m = baseModel();
  Outcome out;
  std::ostringstream what;
  what << name(target) << " seed " << seed << ": ";
  auto pick = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  };
  std::int64_t fileOffset = -1;
  switch (target) {
    case Target::IndexWord:
    case Target::IntWord: {
      const std::vector<std::size_t> at = indexWords(m);
      const std::size_t j =
          target == Target::IndexWord ? at[pick(at.size())] : pick(m.step.iwork.size());
      const std::int32_t old = m.step.iwork[j];
      m.step.iwork[j] = mutatedInt(old, rng);
      what << "integer word " << j + 1 << " " << old << " -> " << m.step.iwork[j];
      break;
    }
    case Target::RealWord:
    case Target::ControlReal: {
      const std::vector<std::size_t> at = controlReals(m);
      const std::size_t j =
          target == Target::ControlReal ? at[pick(at.size())] : pick(m.step.rwork.size());
      const double old = m.step.rwork[j];
      m.step.rwork[j] = mutatedReal(old, rng);
      what << "real word " << j + 1 << " " << old << " -> " << m.step.rwork[j];
      break;
    }
    case Target::ItemOverlap: what << overlapItem(m, rng); break;
    case Target::NonFiniteState: what << nonFiniteState(m, rng); break;
    case Target::FileWord: {
      // Header words 29-34 (record 2), the index (record 3), the first step-table entry
      // (record 4), the first 40 words of the step header (record 17).
      static const std::int64_t spans[][2] = {
          {512 + 28 * 4, 6}, {2 * 512, 4}, {3 * 512, 13}, {16 * 512, 40}};
      const auto& s = spans[pick(4)];
      fileOffset = s[0] + 4 * static_cast<std::int64_t>(pick(static_cast<std::size_t>(s[1])));
      what << "file byte " << fileOffset;
      break;
    }
  }
  out.what = what.str();
  ScratchDir dir(ScratchDir::kStay);
  DatabaseImage db;
  db.steps.push_back(m.step);
  EXPECT_TRUE(writeDatabaseFile((dir / "FOR003").string(), db));
  if (fileOffset >= 0) changeFileWord(dir / "FOR003", fileOffset, rng);
  out.run = runEngine(dir.path(), {}, 30.0);
  out.report = dir.read("REMESH.SCR");
  return out;
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The last few lines of the listing, for the failure message.
std::string tail(const std::string& listing) {
  std::size_t at = listing.size();
  for (int n = 0; n < 12 && at > 0; ++n) at = listing.rfind('\n', at - 1);
  return listing.substr(at == std::string::npos ? 0 : at);
}

// The stop report of the run: stop state and stop code (-1 when there is none).
std::pair<int, int> reportHead(const std::string& report) {
  std::istringstream in(report);
  int state = -1, code = -1;
  in >> state >> code;
  return {state, code};
}

constexpr unsigned kSeedsPerCase = 20;

struct FuzzCase {
  Target target;
  unsigned firstSeed;  // seeds firstSeed .. firstSeed + kSeedsPerCase - 1
};

class StartupFuzzE2E : public ::testing::TestWithParam<FuzzCase> {};

// Every run ends in order: it finished its step (a normal end, the completion message), or
// it stopped on an error that the stop report gives as a failure (a state or a code) with
// the message of the stop in the listing. A fault that no start-up check catches may still
// end through the run stop of an internal error (stop code 1013), never in an abort.
TEST_P(StartupFuzzE2E, DamagedDatabasesStopInOrder) {
  const FuzzCase& c = GetParam();
  for (unsigned seed = c.firstSeed; seed < c.firstSeed + kSeedsPerCase; ++seed) {
    const Outcome o = runCase(c.target, seed);
    const EngineResult& r = o.run;
    SCOPED_TRACE(o.what + "\n--- listing tail:" + tail(r.listing) + "\n--- report:\n" + o.report +
                 "--- errors:\n" + r.errors.substr(0, 3000));
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.errors.empty());
    const auto [state, code] = reportHead(o.report);
    ASSERT_GE(state, 0) << "no stop report";
    const bool completed = contains(r.listing, "Simulation is completed");
    if (requiredStopCode(c.target) != 0) {
      EXPECT_EQ(state, 5);
      EXPECT_EQ(code, requiredStopCode(c.target));
      EXPECT_TRUE(contains(r.listing, " *** ERROR: "));
      EXPECT_FALSE(completed);
    } else if (state == 0 && code == 0) {
      EXPECT_TRUE(completed) << "a normal end without the step";
    } else {
      EXPECT_FALSE(completed) << "a failure after the completed run";
      const std::size_t step = r.listing.find("Step number is");
      const std::size_t after = step == std::string::npos ? 0 : r.listing.find('\n', step);
      EXPECT_NE(r.listing.find_first_not_of(" \n", after), std::string::npos)
          << "no message of the stop";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Seeds, StartupFuzzE2E,
    ::testing::Values(FuzzCase{Target::IndexWord, 1000}, FuzzCase{Target::IndexWord, 1020},
                      FuzzCase{Target::IndexWord, 1040}, FuzzCase{Target::IndexWord, 1060},
                      FuzzCase{Target::IndexWord, 1080}, FuzzCase{Target::IndexWord, 1100},
                      FuzzCase{Target::IntWord, 2000}, FuzzCase{Target::IntWord, 2020},
                      FuzzCase{Target::IntWord, 2040}, FuzzCase{Target::RealWord, 3000},
                      FuzzCase{Target::RealWord, 3020}, FuzzCase{Target::ControlReal, 4000},
                      FuzzCase{Target::ControlReal, 4020}, FuzzCase{Target::ControlReal, 4040},
                      FuzzCase{Target::FileWord, 5000}, FuzzCase{Target::FileWord, 5020},
                      FuzzCase{Target::ItemOverlap, 6000}, FuzzCase{Target::ItemOverlap, 6020},
                      FuzzCase{Target::NonFiniteState, 7000},
                      FuzzCase{Target::NonFiniteState, 7020}),
    [](const auto& info) {
      return std::string(name(info.param.target)) + "_" + std::to_string(info.param.firstSeed);
    });

}  // namespace
}  // namespace kal::test
