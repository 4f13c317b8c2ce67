/*
 * Checks how a 416 result pauses one command and when that pause ends. Received frames go through
 * FilterPacketReceived, which reads the pause length from the body, and CheckPacketToSend then
 * tells whether the same command may go out. Time comes from a hand-moved clock, so the limits are
 * tested to the millisecond without sleeping.
 */
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/core/frequency_controller.h"

namespace base {
namespace core {
namespace {

// A clock the test moves by hand.
struct FakeClock {
  // Shared with the function that clock() returns, so Advance is seen by a controller built
  // earlier.
  std::shared_ptr<int64_t> now = std::make_shared<int64_t>(1000000);
  MonotonicClock clock() const {
    auto n = now;
    return [n] { return *n; };
  }
  void Advance(int64_t ms) { *now += ms; }
};

LinkFrame Frame(uint8_t sid, uint8_t cid, uint16_t res = 200) {
  LinkFrame frame(sid, cid);
  frame.res = res;
  return frame;
}

// Writes the length as eight bytes, lowest first: 5000 is 0x1388 and becomes 0x88, 0x13 and six
// zeros. The tail stands for body bytes that follow the length.
std::vector<uint8_t> PauseBody(uint64_t ms, std::vector<uint8_t> tail = {}) {
  std::vector<uint8_t> body;
  for (int i = 0; i < 8; ++i)
    body.push_back(static_cast<uint8_t>(ms >> (8 * i)));
  body.insert(body.end(), tail.begin(), tail.end());
  return body;
}

// The filter answers false for a 416, which is how a pause differs from a frame that is passed on.
void Receive416(FrequencyController& fc, uint8_t sid, uint8_t cid, uint64_t pause_ms) {
  const std::vector<uint8_t> body = PauseBody(pause_ms);
  nbase::Unpack unpack(body.data(), body.size());
  EXPECT_FALSE(fc.FilterPacketReceived(Frame(sid, cid, 416), unpack));
}

TEST(FreqControl, KeyIsSidUnderscoreCid) {
  EXPECT_EQ(MakeFCKey(Frame(7, 1)), "7_1");
  EXPECT_EQ(MakeFCKey(Frame(255, 200)), "255_200");
}

TEST(FreqControl, PauseHoldsUpToAndIncludingItsLength) {
  FakeClock clock;
  FrequencyController fc(clock.clock());
  Receive416(fc, 7, 1, 5000);
  const struct {
    int64_t at_ms;
    bool passes;
  } table[] = {{0, false}, {4999, false}, {5000, false}, {5001, true}};
  int64_t elapsed = 0;
  for (const auto& row : table) {
    // Rows give times since the pause began, while the clock takes steps: 0, 4999, 1 and 1 ms.
    // Rows must therefore stay in rising order.
    clock.Advance(row.at_ms - elapsed);
    elapsed = row.at_ms;
    EXPECT_EQ(fc.CheckPacketToSend(Frame(7, 1)), row.passes) << "at " << row.at_ms;
  }
  // The check that lets the command through also removes its expired entry.
  EXPECT_EQ(fc.size(), 0u);
}

TEST(FreqControl, OtherCommandsOfTheServiceAreFree) {
  FakeClock clock;
  FrequencyController fc(clock.clock());
  // The pause belongs to the pair of sid and cid, so changing either one gives a command that may
  // be sent.
  Receive416(fc, 7, 1, 5000);
  EXPECT_TRUE(fc.CheckPacketToSend(Frame(7, 2)));
  EXPECT_TRUE(fc.CheckPacketToSend(Frame(8, 1)));
  EXPECT_FALSE(fc.CheckPacketToSend(Frame(7, 1)));
}

TEST(FreqControl, SecondPauseRestartsFromItsArrival) {
  FakeClock clock;
  FrequencyController fc(clock.clock());
  Receive416(fc, 7, 1, 5000);
  clock.Advance(4000);
  Receive416(fc, 7, 1, 3000);
  clock.Advance(2000);  // 6000 after the first, 2000 after the second
  EXPECT_FALSE(fc.CheckPacketToSend(Frame(7, 1)));
  // Now 3001 ms after the second pause, just past its 3000. The check before it came at 2000 ms,
  // when the first pause alone would already have run out at 6000.
  clock.Advance(1001);
  EXPECT_TRUE(fc.CheckPacketToSend(Frame(7, 1)));
}

TEST(FreqControl, ZeroLengthPauseHoldsOnlyItsOwnMillisecond) {
  FakeClock clock;
  FrequencyController fc(clock.clock());
  Receive416(fc, 7, 1, 0);
  // No time has passed, and 0 ms elapsed is not more than a length of 0, so the command is still
  // held.
  EXPECT_FALSE(fc.CheckPacketToSend(Frame(7, 1)));
  clock.Advance(1);
  EXPECT_TRUE(fc.CheckPacketToSend(Frame(7, 1)));
}

TEST(FreqControl, ClockSetBackLiftsThePause) {
  FakeClock clock;
  FrequencyController fc(clock.clock());
  Receive416(fc, 7, 1, 5000);
  // Elapsed time is now -3,600,000 ms. The entry is dropped rather than holding the command until
  // the clock catches up.
  clock.Advance(-3600 * 1000);
  EXPECT_TRUE(fc.CheckPacketToSend(Frame(7, 1)));
  EXPECT_EQ(fc.size(), 0u);
}

TEST(FreqControl, PauseLengthIsConsumedFromTheBody) {
  FakeClock clock;
  FrequencyController fc(clock.clock());
  const std::vector<uint8_t> body = PauseBody(100, {0xAB});
  nbase::Unpack unpack(body.data(), body.size());
  EXPECT_FALSE(fc.FilterPacketReceived(Frame(7, 1, 416), unpack));
  // The eight length bytes are gone from the caller's unpacker, leaving the one tail byte for the
  // next reader.
  ASSERT_EQ(unpack.size(), 1u);
  EXPECT_EQ(static_cast<uint8_t>(unpack.data()[0]), 0xAB);
}

TEST(FreqControl, OtherResultsLeaveBodyAndMapAlone) {
  FakeClock clock;
  FrequencyController fc(clock.clock());
  const std::vector<uint8_t> body = PauseBody(100);
  nbase::Unpack unpack(body.data(), body.size());
  EXPECT_TRUE(fc.FilterPacketReceived(Frame(7, 1, 200), unpack));
  EXPECT_EQ(unpack.size(), 8u);
  EXPECT_EQ(fc.size(), 0u);
}

TEST(FreqControl, ShortPauseBodyThrowsAndRecordsNothing) {
  FakeClock clock;
  FrequencyController fc(clock.clock());
  // Three bytes cannot hold the eight-byte length, so reading throws before an entry is made.
  const std::vector<uint8_t> body = {1, 2, 3};
  nbase::Unpack unpack(body.data(), body.size());
  EXPECT_THROW(fc.FilterPacketReceived(Frame(7, 1, 416), unpack), nbase::NException);
  EXPECT_EQ(fc.size(), 0u);
  EXPECT_TRUE(fc.CheckPacketToSend(Frame(7, 1)));
}

TEST(FreqControl, RestartWithANewControllerForgetsEveryPause) {
  FakeClock clock;
  auto fc = std::make_shared<FrequencyController>(clock.clock());
  Receive416(*fc, 7, 1, 60000);
  EXPECT_FALSE(fc->CheckPacketToSend(Frame(7, 1)));
  // Pauses live in the controller object, so replacing it drops them even though the clock has not
  // moved.
  fc = std::make_shared<FrequencyController>(clock.clock());  // what a logout does
  EXPECT_TRUE(fc->CheckPacketToSend(Frame(7, 1)));
}

// The result is the sign of elapsed minus length. With 100 ms elapsed, a length of 99 gives 1, 100
// gives 0 and 101 gives -1; as the pause tests show, 0 still holds the command.
TEST(FreqControl, CheckRequencyLimitComparesElapsedWithLength) {
  FakeClock clock;
  FrequencyController fc(clock.clock());
  YUBFrequency entry;
  entry.start_ms = *clock.now - 100;
  const struct {
    uint64_t fc_ms;
    int expected;
  } table[] = {{99, 1}, {100, 0}, {101, -1}};
  for (const auto& row : table) {
    entry.fc_ms = row.fc_ms;
    EXPECT_EQ(fc.CheckRequencyLimit(entry), row.expected) << row.fc_ms;
  }
}

}  // namespace
}  // namespace core
}  // namespace base
