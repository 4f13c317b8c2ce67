#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "core/core/link_frame_cutter.h"

namespace base {
namespace core {
namespace {

// A 6-byte frame: prefix 05 and a 5-byte header whose serial is `n`.
std::string ShortFrame(uint16_t n) {
  return std::string{0x05, 0x07, 0x01, static_cast<char>(n & 0xFF), static_cast<char>(n >> 8), 0x00};
}

// A frame of a 5-byte header and `length` - 5 body bytes behind a three-byte prefix.
std::string LargeFrame(uint32_t length) {
  std::string frame = {static_cast<char>(0x80 | (length & 0x7F)), static_cast<char>(0x80 | ((length >> 7) & 0x7F)),
                       static_cast<char>(length >> 14), 0x07, 0x01, 0x00, 0x00, 0x00};
  frame.resize(3 + length, 'l');
  return frame;
}

std::vector<std::string> CutAll(LinkFrameCutter& cutter, bool* intact = nullptr) {
  std::vector<std::string> frames;
  const bool ok = cutter.Cut([&](const char* frame, size_t size) {
    frames.emplace_back(frame, size);
    return true;
  });
  if (intact)
    *intact = ok;
  return frames;
}

TEST(LinkFrameCutter, CutsWholeFramesInOrderAndKeepsTheRest) {
  LinkFrameCutter cutter(1024);
  const std::string two = ShortFrame(1) + ShortFrame(2);
  const std::string third = ShortFrame(3);
  // Three bytes of a complete frame are not enough to read a length.
  cutter.Append("\x02\x07\x01", 3);
  EXPECT_TRUE(CutAll(cutter).empty());
  cutter.Clear();

  cutter.Append(two.data(), two.size());
  cutter.Append(third.data(), 4);
  EXPECT_EQ(CutAll(cutter), (std::vector<std::string>{ShortFrame(1), ShortFrame(2)}));
  EXPECT_EQ(cutter.size(), 4u);
  cutter.Append(third.data() + 4, 2);
  EXPECT_EQ(CutAll(cutter), std::vector<std::string>{third});
  EXPECT_EQ(cutter.size(), 0u);
}

TEST(LinkFrameCutter, HandlerCanStopTheCut) {
  LinkFrameCutter cutter(1024);
  const std::string two = ShortFrame(1) + ShortFrame(2);
  cutter.Append(two.data(), two.size());
  int calls = 0;
  EXPECT_TRUE(cutter.Cut([&](const char*, size_t) { return ++calls, false; }));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(CutAll(cutter), std::vector<std::string>{ShortFrame(2)});
}

TEST(LinkFrameCutter, LengthsOutOfRangeBreakTheStream) {
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"shorter than a header", std::string{0x04, 1, 2, 3, 4}},
      {"beyond the cap", std::string{'\x81', 0x08, 0, 0, 0}},
      {"fifth prefix byte", std::string{'\x80', '\x80', '\x80', '\x80', 0x01, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LinkFrameCutter cutter(1024);
    cutter.Append(c.bytes.data(), c.bytes.size());
    bool intact = true;
    EXPECT_TRUE(CutAll(cutter, &intact).empty());
    EXPECT_FALSE(intact);
    EXPECT_EQ(cutter.size(), 0u);
  }
}

// Cutting a unit of N frames moves at most what is left over, once per cut:
// dropping the front after every frame would move O(N^2) bytes.
TEST(LinkFrameCutter, LargeUnitsOfShortFramesAreCutInLinearWork) {
  for (size_t unit_size : {size_t{64} * 1024, size_t{1024} * 1024, size_t{4} * 1024 * 1024}) {
    SCOPED_TRACE(unit_size);
    std::string unit;
    for (uint16_t n = 0; unit.size() + 6 <= unit_size; ++n)
      unit += ShortFrame(n);
    unit += ShortFrame(0).substr(0, 3);  // a frame cut short at the end
    LinkFrameCutter cutter(1024);
    cutter.Append(unit.data(), unit.size());
    size_t frames = 0;
    ASSERT_TRUE(cutter.Cut([&](const char*, size_t) { return ++frames, true; }));
    EXPECT_EQ(frames, unit.size() / 6);
    EXPECT_EQ(cutter.size(), 3u);
    ASSERT_LE(cutter.bytes_moved(), 3u);
  }
}

// A frame that arrives in many reads is gathered in room reserved at its
// first bytes: the buffer does not grow again while the rest comes in.
TEST(LinkFrameCutter, LargeFrameIsGatheredInABufferGrownOnce) {
  const uint32_t length = 2 * 1000 * 1000;  // three prefix bytes
  std::string frame = {static_cast<char>(0x80 | (length & 0x7F)), static_cast<char>(0x80 | ((length >> 7) & 0x7F)),
                       static_cast<char>(length >> 14), 0x07, 0x01, 0x00, 0x00, 0x00};
  frame.resize(3 + length, 'b');
  LinkFrameCutter cutter(16 * 1024 * 1024);
  // Something before it, so the room is made behind bytes already cut.
  cutter.Append(ShortFrame(1).data(), 6);
  const size_t piece = 64 * 1024;
  size_t capacity = 0;
  std::vector<std::string> frames;
  for (size_t at = 0; at < frame.size(); at += piece) {
    cutter.Append(frame.data() + at, std::min(piece, frame.size() - at));
    for (std::string& cut : CutAll(cutter))
      frames.push_back(std::move(cut));
    if (at == 0) {
      capacity = cutter.capacity();
    } else if (at + piece < frame.size()) {
      ASSERT_EQ(cutter.capacity(), capacity) << "grew again at " << at;
    }
  }
  EXPECT_GE(capacity, frame.size());
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_TRUE(frames[1] == frame);
  EXPECT_EQ(cutter.size(), 0u);
}

// A handler may take the buffer of a large frame that ends what is buffered:
// the frame keeps its address and the cutter starts afresh. A frame with
// bytes behind it, or a short one, stays in the buffer.
TEST(LinkFrameCutter, LastLargeFrameTakesTheBufferWithIt) {
  const std::string large = LargeFrame(100000);
  LinkFrameCutter cutter(16 * 1024 * 1024);
  std::vector<std::string> taken;
  std::vector<bool> same_address;
  const auto take = [&](const char* frame, size_t size) {
    std::string whole = cutter.TakeBufferOfLastFrame(64 * 1024);
    same_address.push_back(!whole.empty() && whole.data() <= frame && frame + size <= whole.data() + whole.size());
    taken.push_back(whole.empty() ? std::string() : std::string(frame, size));
    return true;
  };
  // A short frame, then the large one ending the bytes: only the large is taken.
  cutter.Append(ShortFrame(1).data(), 6);
  cutter.Append(large.data(), large.size());
  ASSERT_TRUE(cutter.Cut(take));
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_TRUE(taken[0].empty());
  EXPECT_TRUE(taken[1] == large);
  EXPECT_TRUE(same_address[1]);
  EXPECT_EQ(cutter.size(), 0u);
  EXPECT_EQ(cutter.capacity(), std::string().capacity());

  // The large one with a frame behind it stays; the cut goes on after it.
  cutter.Append(large.data(), large.size());
  cutter.Append(ShortFrame(2).data(), 6);
  ASSERT_TRUE(cutter.Cut(take));
  ASSERT_EQ(taken.size(), 4u);
  EXPECT_TRUE(taken[2].empty());
  EXPECT_TRUE(taken[3].empty());  // short: below the size asked for
  EXPECT_EQ(cutter.size(), 0u);
  EXPECT_EQ(cutter.TakeBufferOfLastFrame(0), std::string()) << "outside a handler";
}

// A taken buffer given back, from another thread, is where the next large
// frame is gathered, rather than fresh memory.
TEST(LinkFrameCutter, BufferGivenBackGathersTheNextLargeFrame) {
  const std::string large = LargeFrame(100000);
  LinkFrameCutter cutter(16 * 1024 * 1024);
  std::string taken;
  ASSERT_TRUE(cutter.Cut([&](const char*, size_t) { return true; }));
  cutter.Append(large.data(), large.size());
  ASSERT_TRUE(cutter.Cut([&](const char*, size_t) {
    taken = cutter.TakeBufferOfLastFrame(64 * 1024);
    return true;
  }));
  ASSERT_FALSE(taken.empty());
  const char* const room = taken.data();
  std::thread([give_back = cutter.GiveBack(), bytes = std::move(taken)]() mutable {
    give_back(std::move(bytes));
  }).join();
  cutter.Append(large.data(), 1000);  // the next large frame's first bytes
  std::vector<const char*> cut_at;
  ASSERT_TRUE(cutter.Cut([&](const char* frame, size_t) { return cut_at.push_back(frame), true; }));
  cutter.Append(large.data() + 1000, large.size() - 1000);
  ASSERT_TRUE(cutter.Cut([&](const char* frame, size_t size) {
    EXPECT_TRUE(std::string(frame, size) == large);
    return cut_at.push_back(frame), true;
  }));
  ASSERT_EQ(cut_at.size(), 1u);
  EXPECT_EQ(cut_at[0], room);
}

// The room a large frame needed is given back on request, never while
// bytes are buffered.
TEST(LinkFrameCutter, RoomIsReleasedOnlyWhenNothingIsBuffered) {
  const std::string large = LargeFrame(300000);
  LinkFrameCutter cutter(16 * 1024 * 1024);
  cutter.Append(large.data(), 1000);
  EXPECT_TRUE(CutAll(cutter).empty());
  const size_t room = cutter.capacity();
  ASSERT_GE(room, large.size());
  cutter.ReleaseRoom();
  EXPECT_EQ(cutter.size(), 1000u);
  EXPECT_EQ(cutter.capacity(), room);
  cutter.Append(large.data() + 1000, large.size() - 1000);
  ASSERT_EQ(CutAll(cutter), std::vector<std::string>{large});
  EXPECT_EQ(cutter.capacity(), room) << "kept for the next frame";
  cutter.ReleaseRoom();
  EXPECT_EQ(cutter.capacity(), std::string().capacity());
}

}  // namespace
}  // namespace core
}  // namespace base
