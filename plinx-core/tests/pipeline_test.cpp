/*
 * Tests the draw pipeline step by step. seed_digest hashes the destiny's decimal text followed by
 * the nonce. cut_slices splits bytes 0 to 29 of the seed into ops, constants and leaves, where the
 * cut depends on byte 31. tree_value evaluates those slices and FixedText prints the value with
 * ten decimals. result_digest hashes that text with the first eight seed bytes, and leading_word
 * with unit_interval turns the result into a number in [0, 1]. Engine::pull chains all of these,
 * taking a kernel nonce when none is given.
 */
#include "pipeline.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fixed_text.hpp"
#include "hex.hpp"
#include "plinx/engine.hpp"
#include "scaling.hpp"
#include "tree.hpp"

namespace plinx::detail {
namespace {

using testing::bytes_of;
using testing::to_hex;

constexpr Nonce kZeroNonce{};

// Destiny 4290 with an all-zero nonce, every intermediate value known in advance.
TEST(Pipeline, WorkedExampleStepByStep) {
  const Digest seed = seed_digest(4290, kZeroNonce);
  EXPECT_EQ(to_hex(seed), "9eae5c90853aa4a80632638e498d2c1f1c581b67959c920473b36216f19abf79");

  // The slices hold 10, 8 and 12 bytes, 30 in all, the same bytes as the seed's start in order.
  const Slices slices = cut_slices(seed);
  EXPECT_EQ(to_hex(slices.ops), "9eae5c90853aa4a80632");
  EXPECT_EQ(to_hex(slices.constants), "638e498d2c1f1c58");
  EXPECT_EQ(to_hex(slices.leaves), "1b67959c920473b36216f19a");

  const double value = tree_value(slices.ops, slices.constants, slices.leaves, 4290);
  // Exact equality, with no tolerance.
  EXPECT_EQ(value, 638.0);

  const FixedText text(value);
  EXPECT_EQ(text.view(), "638.0000000000");

  const Digest result = result_digest(text.view(), seed);
  EXPECT_EQ(to_hex(result), "0f016a9f8145735f3c37f60fa55d0545a817ef0af5224b7ecd4db472cad67a67");
  // The first four result bytes read big-endian. Divided by 4294967295, 251751071 gives the
  // 0.0586... that pull returns below.
  EXPECT_EQ(leading_word(result), 251751071u);
}

TEST(Pipeline, WorkedExampleEndToEnd) {
  // Compared bit for bit: any rounding difference in the last place is a different draw.
  EXPECT_EQ(Engine{}.pull(4290, kZeroNonce), 0.058615363915128484);
}

// The seed input is the decimal text and the nonce bytes, back to back, nothing else.
class SeedInput : public ::testing::TestWithParam<std::pair<std::int64_t, std::string>> {};

// The nonce contains 0x00 bytes, so it is appended with an explicit length rather than as a C
// string.
TEST_P(SeedInput, IsDecimalTextThenRawNonce) {
  const auto& [destiny, text] = GetParam();
  const Nonce nonce{0x00, 0x01, 0x7f, 0x80, 0xfe, 0xff, 0x0a, 0x30};
  std::string expected_input = text;
  expected_input.append(reinterpret_cast<const char*>(nonce.data()), nonce.size());
  EXPECT_EQ(to_hex(seed_digest(destiny, nonce)), to_hex(sha256(bytes_of(expected_input))));
}

INSTANTIATE_TEST_SUITE_P(
    Destinies, SeedInput,
    ::testing::Values(std::pair<std::int64_t, std::string>{0, "0"},
                      std::pair<std::int64_t, std::string>{-1, "-1"},
                      std::pair<std::int64_t, std::string>{4290, "4290"},
                      std::pair<std::int64_t, std::string>{INT64_MAX, "9223372036854775807"},
                      std::pair<std::int64_t, std::string>{INT64_MIN, "-9223372036854775808"}));

TEST(Pipeline, ResultInputIsFixedTextThenFirstEightSeedBytes) {
  const Digest seed = seed_digest(4290, kZeroNonce);
  // The text is taken as given, minus sign included, and followed by seed bytes 0 to 7.
  std::string expected_input = "-0.0000000000";
  expected_input.append(reinterpret_cast<const char*>(seed.data()), 8);
  EXPECT_EQ(to_hex(result_digest("-0.0000000000", seed)), to_hex(sha256(bytes_of(expected_input))));
}

// Every byte equals its index, so a slice's first and last bytes name their positions; byte 31 is
// replaced by the split under test.
Digest digest_with_split_byte(std::uint8_t split) {
  Digest digest{};
  for (std::size_t i = 0; i < digest.size(); ++i) digest[i] = static_cast<std::uint8_t>(i);
  digest[31] = split;
  return digest;
}

// Across all 256 split values the three slices are non-empty, ops stay within 28 bytes and
// constants within 16, and the slices follow each other up to byte 29.
TEST(Pipeline, EverySplitByteCutsThreeContiguousSlicesCoveringBytes0To29) {
  for (int split = 0; split < 256; ++split) {
    SCOPED_TRACE(split);
    const Digest digest = digest_with_split_byte(static_cast<std::uint8_t>(split));
    const Slices slices = cut_slices(digest);
    ASSERT_FALSE(slices.ops.empty());
    ASSERT_FALSE(slices.constants.empty());
    ASSERT_FALSE(slices.leaves.empty());
    EXPECT_LE(slices.ops.size(), 28u);
    EXPECT_LE(slices.constants.size(), 16u);
    EXPECT_EQ(slices.ops.data(), digest.data());
    EXPECT_EQ(slices.constants.data(), slices.ops.data() + slices.ops.size());
    EXPECT_EQ(slices.leaves.data(), slices.constants.data() + slices.constants.size());
    EXPECT_EQ(slices.leaves.data() + slices.leaves.size(), digest.data() + 30);
  }
}

struct CutRow {
  std::uint8_t split;
  std::size_t op_last, constant_last;  // inclusive ends; the leaves always end at 29
};

class SliceCut : public ::testing::TestWithParam<CutRow> {};

TEST_P(SliceCut, MatchesTable) {
  const CutRow row = GetParam();
  const Digest digest = digest_with_split_byte(row.split);
  const Slices slices = cut_slices(digest);
  EXPECT_EQ(slices.ops.size(), row.op_last + 1);
  // The bytes equal their indexes, so the first constant byte is the index where the ops end plus
  // one.
  EXPECT_EQ(slices.constants.front(), row.op_last + 1);
  EXPECT_EQ(slices.constants.back(), row.constant_last);
  EXPECT_EQ(slices.leaves.front(), row.constant_last + 1);
  EXPECT_EQ(slices.leaves.back(), 29);
}

// For example, split 100 gives ops at 0 to 16 (17 bytes), constants at 17 to 23 (7 bytes) and
// leaves at 24 to 29 (6 bytes).
INSTANTIATE_TEST_SUITE_P(Rows, SliceCut,
                         ::testing::Values(CutRow{0, 0, 1}, CutRow{27, 27, 28}, CutRow{28, 0, 2},
                                           CutRow{100, 16, 23}, CutRow{255, 3, 19}));

TEST(Pipeline, FixedNonceMakesTheDrawAPureFunction) {
  const Nonce nonce{1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(Engine{}.pull(-7, nonce), Engine{}.pull(-7, nonce));
  EXPECT_NE(Engine{}.pull(-7, nonce), Engine{}.pull(-8, nonce));
}

// From eight threads at once, the first of them the process's first use of the random source
// (run under ThreadSanitizer too, by tools/run-sanitizers.sh).
TEST(Pipeline, DrawsFromTheKernelAreFreshAndInTheUnitInterval) {
  // Each thread writes only to its own vector, so the threads share nothing but the engine's
  // random source.
  std::vector<std::vector<double>> drawn(8);
  std::vector<std::thread> threads;
  threads.reserve(drawn.size());
  for (std::vector<double>& mine : drawn) {
    threads.emplace_back([&mine] {
      for (int i = 0; i < 200; ++i) mine.push_back(Engine{}.pull(4290));
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::set<double> seen;
  for (const std::vector<double>& mine : drawn) {
    for (const double value : mine) {
      ASSERT_GE(value, 0.0);
      ASSERT_LE(value, 1.0);
      seen.insert(value);
    }
  }
  // 1,600 draws of one destiny colliding more than this would take a broken nonce, not bad
  // luck: about 0.0003 pairs are equal by chance.
  EXPECT_GT(seen.size(), 1590u);
}

TEST(Pipeline, UnitIntervalReachesBothEnds) {
  // The divisor is 4294967295, so the largest word maps exactly to 1.0 and 0x80000000 lands just
  // above one half.
  EXPECT_EQ(unit_interval(0), 0.0);
  EXPECT_EQ(unit_interval(0xFFFFFFFFu), 1.0);
  EXPECT_EQ(unit_interval(0x80000000u), 2147483648.0 / 4294967295.0);
}

TEST(Pipeline, LeadingWordIsBigEndian) {
  Digest digest{};
  digest[0] = 0x12;
  digest[1] = 0x34;
  digest[2] = 0x56;
  digest[3] = 0x78;
  digest[4] = 0xff;
  // Only bytes 0 to 3 count; byte 4 (0xff) is not part of the word.
  EXPECT_EQ(leading_word(digest), 0x12345678u);
}

}  // namespace
}  // namespace plinx::detail
