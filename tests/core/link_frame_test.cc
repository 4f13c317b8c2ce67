/*
 * Checks the wire layout of a LinkFrame, its way through LinkSender, and how compressed bodies are
 * made and inflated. A frame is a length prefix of seven bits per byte that counts header and body
 * but not itself, then sid, cid, a two-byte ser with the low byte first and tag; tag bit 0x02 adds
 * a two-byte res, 0x04 an eight-byte key, and 0x01 marks a compressed body. Sending tests catch
 * the posted bytes in a sink and examine them there. A compressed body is its inflated length in
 * four bytes, low byte first, then a zlib stream.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "core/core/compress_info.h"
#include "core/core/link_frame.h"
#include "core/core/link_packer.h"
#include "core/core/link_sender.h"
#include "frame_capture.h"

namespace base {
namespace core {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Pack(const nbase::Marshallable& m) {
  nbase::PackBuffer buffer;
  nbase::Pack pack(buffer);
  m.marshal(pack);
  return Bytes(buffer.data(), buffer.data() + buffer.size());
}

// Setting res or key does not set their flags, so a caller passes 0x02 or 0x04 in tag as well for
// them to reach the wire. The default 200 is also what a read frame holds when no result was sent.
LinkFrame Frame(uint8_t sid, uint8_t cid, uint16_t ser, uint8_t tag, uint16_t res = 200,
                std::string key = "") {
  LinkFrame frame(sid, cid);
  frame.ser = ser;
  frame.tag = tag;
  frame.res = res;
  frame.key = std::move(key);
  return frame;
}

struct GoldenFrame {
  const char* name;
  LinkFrame frame;
  Bytes wire;
};

// The prefix follows from the flags: 5 header bytes, plus 2 for a result, plus 8 for a key, so
// both give 15, or 0x0F. In that row 416 is 0x01A0 and goes out as A0 01.
TEST(LinkFrame, GoldenFramesOnTheWire) {
  const GoldenFrame cases[] = {
      {"plain", Frame(2, 3, 1, 0), {0x05, 0x02, 0x03, 0x01, 0x00, 0x00}},
      {"result", Frame(2, 3, 1, 0x02, 200), {0x07, 0x02, 0x03, 0x01, 0x00, 0x02, 0xC8, 0x00}},
      {"key",
       Frame(2, 3, 1, 0x04, 200, "123"),
       {0x0D, 0x02, 0x03, 0x01, 0x00, 0x04, 0x7B, 0, 0, 0, 0, 0, 0, 0}},
      {"empty key", Frame(2, 3, 1, 0x04), {0x0D, 0x02, 0x03, 0x01, 0x00, 0x04, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"result and key",
       Frame(2, 3, 1, 0x06, 416, "1"),
       {0x0F, 0x02, 0x03, 0x01, 0x00, 0x06, 0xA0, 0x01, 0x01, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const GoldenFrame& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::FrameCapture capture;
    LinkSender sender(&capture);
    ASSERT_TRUE(sender.send(c.frame, nbase::Voidmable()));
    ASSERT_EQ(capture.frames().size(), 1u);
    EXPECT_EQ(capture.frames()[0], c.wire);

    LinkFrame read;
    nbase::Unpack unpack(c.wire.data(), c.wire.size());
    read.unmarshal(unpack);
    EXPECT_EQ(read.sid, c.frame.sid);
    EXPECT_EQ(read.cid, c.frame.cid);
    EXPECT_EQ(read.ser, c.frame.ser);
    EXPECT_EQ(read.tag, c.frame.tag);
    EXPECT_EQ(read.res, c.frame.res);
    // The key travels as a number, so an empty key under flag 0x04 comes back as 0; without the
    // flag no key is read.
    EXPECT_EQ(read.key, (c.frame.tag & 0x04) ? (c.frame.key.empty() ? "0" : c.frame.key) : "");
    EXPECT_EQ(unpack.size(), 0u);
  }
}

TEST(LinkFrame, ReadingTakesResultAndKeyOnlyWhenFlagged) {
  const Bytes no_result = {0x05, 0x02, 0x03, 0x01, 0x00, 0x00, 0xAA};
  LinkFrame a;
  nbase::Unpack ua(no_result.data(), no_result.size());
  a.unmarshal(ua);
  EXPECT_EQ(a.res, 200);
  EXPECT_EQ(ua.size(), 1u);  // the body byte stays for the service

  const Bytes both = {0x0F, 0x02, 0x03, 0x01, 0x00, 0x06, 0x94, 0x01, 0x2A, 0, 0, 0, 0, 0, 0, 0};
  LinkFrame b;
  nbase::Unpack ub(both.data(), both.size());
  b.unmarshal(ub);
  EXPECT_EQ(b.res, 404);
  EXPECT_EQ(b.key, "42");
  EXPECT_EQ(ub.size(), 0u);
}

TEST(LinkFrame, LengthPrefixAnnouncingAFifthByteIsRefused) {
  // A fourth prefix byte that still has its high bit has no frame behind it
  // that any writer could have produced.
  const Bytes wire = {0x80, 0x80, 0x80, 0x80, 0x07, 0x09, 0x02, 0x00, 0x00};
  LinkFrame frame;
  nbase::Unpack unpack(wire.data(), wire.size());
  EXPECT_THROW(frame.unmarshal(unpack), nbase::NException);
}

// The prefix promises five header bytes but three follow: sid, cid and half of ser, so the read
// must throw.
TEST(LinkFrame, ShortHeaderThrows) {
  const Bytes wire = {0x05, 0x02, 0x03, 0x01};
  LinkFrame frame;
  nbase::Unpack unpack(wire.data(), wire.size());
  EXPECT_THROW(frame.unmarshal(unpack), nbase::NException);
}

// For 300 the low seven bits are 44, sent as 0x2C | 0x80 = 0xAC because more follow, then 300 >> 7
// = 2. Length 0 gives no bytes at all.
TEST(LinkFrame, LengthToVarintTable) {
  const struct {
    uint32_t length;
    Bytes bytes;
  } cases[] = {
      {0, {}},
      {127, {0x7F}},
      {128, {0x80, 0x01}},
      {300, {0xAC, 0x02}},
      {16384, {0x80, 0x80, 0x01}},
      {2097152, {0x80, 0x80, 0x80, 0x01}},
      {kLinkFrameMaxLength, {0xFF, 0xFF, 0xFF, 0x7F}},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> out;
    LinkPacker::length_to_vt(c.length, out);
    EXPECT_EQ(out, c.bytes) << c.length;
  }
}

// pack_send posts the body uncompressed: a run of one letter would shrink greatly, yet the full
// size is expected here.
TEST(LinkFrame, LongFrameGetsAFourBytePrefixWithoutMovingBytes) {
  const std::string body(2097152, 'x');  // header + body need a 4-byte prefix
  testing_support::FrameCapture capture;
  LinkSender sender(&capture);
  ASSERT_TRUE(sender.pack_send(Frame(7, 1, 9, 0), nbase::Rawmable(body.data(), body.size())));
  const std::vector<Bytes> frames = capture.frames();
  ASSERT_EQ(frames.size(), 1u);
  const Bytes& wire = frames[0];
  ASSERT_EQ(wire.size(), 4u + 5u + body.size());
  const uint32_t length = 5 + static_cast<uint32_t>(body.size());
  Bytes prefix;
  LinkPacker::length_to_vt(length, prefix);
  ASSERT_EQ(prefix.size(), 4u);
  EXPECT_TRUE(std::equal(prefix.begin(), prefix.end(), wire.begin()));
  EXPECT_EQ(wire[4], 7);
  EXPECT_EQ(wire.back(), 'x');
}

// Sends a 5-byte-header frame whose slot, header and body make `packed` bytes.
Bytes SendPacked(size_t packed, uint8_t tag, LinkFrame* caller_frame = nullptr) {
  // The 4 is the room set aside for the longest prefix and the 5 the bare header. packed must be
  // at least 9 or the unsigned subtraction wraps, and tag must leave out 0x02 and 0x04, which
  // would lengthen the header.
  std::string body(packed - 4 - 5, '\0');
  for (size_t i = 0; i < body.size(); ++i)
    body[i] = static_cast<char>('a' + i % 7);
  LinkFrame frame = Frame(7, 1, 3, tag);
  testing_support::FrameCapture capture;
  LinkSender sender(&capture);
  EXPECT_TRUE(sender.send(frame, nbase::Rawmable(body.data(), body.size())));
  if (caller_frame)
    *caller_frame = frame;
  return capture.frames().at(0);
}

// The limit counts the four-byte prefix slot even though a shorter prefix goes out: 1023 packed
// bytes hold a body of 1014 and leave as 1021 on the wire.
TEST(LinkFrame, CompressionStartsAbove1023PackedBytes) {
  LinkFrame caller;
  const Bytes at_limit = SendPacked(1023, 0, &caller);
  EXPECT_EQ(at_limit.size(), 2u + 5u + 1014u);  // 1019 needs two prefix bytes
  testing_support::ParsedFrame plain = testing_support::ParseWireFrame(at_limit);
  EXPECT_EQ(plain.frame.tag, 0);
  EXPECT_EQ(plain.body.size(), 1014u);

  const Bytes over = SendPacked(1024, 0, &caller);
  testing_support::ParsedFrame compressed = testing_support::ParseWireFrame(over);
  EXPECT_EQ(compressed.frame.tag, kLinkFrameTagCompressed);
  EXPECT_EQ(caller.tag, 0) << "the caller's frame keeps its tag";
  EXPECT_LT(over.size(), 1024u);
  CompressInfo inflated;
  nbase::Unpack unpack(compressed.body.data(), compressed.body.size());
  ASSERT_TRUE(inflated.uncompress(unpack));
  ASSERT_EQ(inflated.length(), 1015u);
  EXPECT_EQ(std::string(inflated.data(), 3), "abc");
}

// Bytes no deflate shrinks, the same for every run.
std::string Incompressible(size_t size, uint32_t seed = 7) {
  std::string bytes(size, '\0');
  uint32_t state = seed;
  for (char& c : bytes) {
    // A xorshift step: it never turns a nonzero state into zero, but a seed of 0 would stay 0 and
    // give bytes that compress very well.
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    c = static_cast<char>(state);
  }
  return bytes;
}

// A large body goes compressed only when that makes it shorter; otherwise it
// leaves as packed, flag clear, so a peer reads it as it is.
TEST(LinkFrame, LargeBodyIsCompressedOnlyWhenItShrinks) {
  const std::string text(3 * kCompressProbeSize, 't');
  struct Case {
    const char* name;
    std::string body;
    // A body larger than kCompressProbeSize is judged by its beginning: random bytes first keep it
    // plain even though the text behind would shrink, while text first lets it go compressed.
    bool compressed;
  } cases[] = {
      {"text above the threshold", std::string(2000, 'a'), true},
      {"random just above the threshold", Incompressible(1100), false},
      {"random larger than the probe", Incompressible(3 * kCompressProbeSize), false},
      {"text larger than the probe", text, true},
      {"text behind a random probe", Incompressible(kCompressProbeSize) + text, false},
      {"random behind a text probe", std::string(kCompressProbeSize, 'p') + Incompressible(kCompressProbeSize),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::FrameCapture capture;
    LinkSender sender(&capture);
    const LinkFrame frame = Frame(7, 1, 3, 0x02);
    ASSERT_TRUE(sender.send(frame, nbase::Rawmable(c.body.data(), c.body.size())));
    const testing_support::ParsedFrame parsed = testing_support::ParseWireFrame(capture.frames().at(0));
    EXPECT_EQ(parsed.frame.tag, c.compressed ? 0x03 : 0x02);
    std::string received(parsed.body.begin(), parsed.body.end());
    if (c.compressed) {
      EXPECT_LT(received.size(), c.body.size());
      CompressInfo inflated;
      nbase::Unpack unpack(received.data(), received.size());
      ASSERT_TRUE(inflated.uncompress(unpack));
      received.assign(inflated.data(), inflated.length());
    }
    EXPECT_TRUE(received == c.body);
  }
}

// The flag says the body is compressed already, and one flag can announce only one pass. The
// repeating 3991 body bytes of the larger case would shrink, so their unchanged size shows that no
// second pass took place.
TEST(LinkFrame, FrameAlreadyFlaggedCompressedIsPostedAsPacked) {
  for (size_t packed : {size_t{100}, size_t{4000}}) {
    const Bytes wire = SendPacked(packed, kLinkFrameTagCompressed);
    testing_support::ParsedFrame parsed = testing_support::ParseWireFrame(wire);
    EXPECT_EQ(parsed.frame.tag, kLinkFrameTagCompressed);
    EXPECT_EQ(parsed.body.size(), packed - 9) << packed;
  }
}

TEST(LinkFrame, SenderWithoutSinkDropsTheFrame) {
  LinkSender sender;
  EXPECT_FALSE(sender.send(Frame(2, 3, 1, 0), nbase::Voidmable()));
}

// A sink's spare buffer is packed into, whatever it held, so that a frame
// does not need fresh memory each time: a short frame goes as a copy of its
// bytes and the buffer back to the sink, a long one in the buffer itself.
// The bytes are those of a sender without a spare.
TEST(LinkFrame, SenderPacksIntoTheSinksSpareBuffer) {
  // Notes which way a frame left: posted_in is set by the packed path, given_back when the buffer
  // is returned. Both addresses are only for comparing, as the buffers are gone once the calls
  // return.
  struct SpareSink : LinkFrameSink {
    void PostSendTask(const char* data, size_t size) override { wire.assign(data, data + size); }
    void PostPackedFrame(PackedFrame frame) override {
      posted_in = frame.buffer.data();
      PostSendTask(frame.data(), frame.size());
    }
    nbase::PackBuffer TakeSpareBuffer() override { return std::move(spare); }
    void GiveBackBuffer(nbase::PackBuffer buffer) override { given_back = buffer.data(); }
    nbase::PackBuffer spare;
    const char* posted_in = nullptr;
    const char* given_back = nullptr;
    Bytes wire;
  };
  std::string incompressible(40000, '\0');
  uint32_t state = 7;
  for (char& c : incompressible) {
    state = state * 1103515245u + 12345u;
    // The high byte is taken because the low bits of this generator repeat after short cycles. The
    // body has to resist deflate, or it would not be posted as packed.
    c = static_cast<char>(state >> 24);
  }
  struct Case {
    const char* name;
    std::string body;
    bool posted_as_copy;
  };
  const std::vector<Case> cases = {{"short", std::string(100, 'b'), true}, {"long", incompressible, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SpareSink sink;
    sink.spare.append("earlier frame", 13);
    // Room is reserved before its address is taken, and 1 MiB holds either frame, so packing need
    // not move the buffer and a changed address means it was not reused.
    sink.spare.reserve(1 << 20);
    const char* const room = sink.spare.data();
    LinkSender sender(&sink);
    ASSERT_TRUE(sender.send(Frame(7, 1, 9, 0), nbase::Rawmable(c.body.data(), c.body.size())));
    EXPECT_EQ(sink.posted_in, c.posted_as_copy ? nullptr : room);
    EXPECT_EQ(sink.given_back, c.posted_as_copy ? room : nullptr);
    testing_support::FrameCapture capture;
    LinkSender plain(&capture);
    ASSERT_TRUE(plain.send(Frame(7, 1, 9, 0), nbase::Rawmable(c.body.data(), c.body.size())));
    EXPECT_EQ(sink.wire, capture.frames().at(0));
  }
}

// The record is an eight-byte notify_key, low byte first, then a frame header with 0x00 where a
// sent frame has its length prefix. 201 goes out as C9 00.
TEST(LinkFrame, NotifyRecordGoldenBytes) {
  NotifyFrame record;
  record.notify_key = 1;
  record.frame = Frame(4, 5, 7, 0);
  EXPECT_EQ(Pack(record), (Bytes{1, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x04, 0x05, 0x07, 0x00, 0x00}));

  record.frame = Frame(4, 5, 7, 0x02, 201);
  EXPECT_EQ(Pack(record),
            (Bytes{1, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x04, 0x05, 0x07, 0x00, 0x02, 0xC9, 0x00}));
}

// The frame sets flag 0x04 and a key, but the record writes tag 0 and no key bytes. Were the flag
// kept, a reader would take the next eight bytes for the key.
TEST(LinkFrame, NotifyRecordNeverAnnouncesAKeyItDoesNotCarry) {
  NotifyFrame record;
  record.notify_key = 9;
  record.frame = Frame(4, 5, 7, 0x04, 200, "77");
  Bytes bytes = Pack(record);
  EXPECT_EQ(bytes, (Bytes{9, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x04, 0x05, 0x07, 0x00, 0x00}));
  bytes.push_back(0xEE);  // the body that follows must not be read as a key

  NotifyFrame read;
  nbase::Unpack unpack(bytes.data(), bytes.size());
  read.unmarshal(unpack);
  EXPECT_EQ(read.notify_key, 9u);
  EXPECT_EQ(read.frame.sid, 4);
  EXPECT_EQ(read.frame.key, "");
  EXPECT_EQ(unpack.size(), 1u);
}

// Builds a compressed body with zlib itself, as a yardstick for CompressInfo. announced may differ
// from the real size, to make bodies with a false length; 3000 is stored as B8 0B 00 00.
Bytes Compressed(const std::string& text, uint32_t announced) {
  uLongf bound = compressBound(text.size());
  Bytes out(4 + bound);
  for (int i = 0; i < 4; ++i)
    out[i] = static_cast<uint8_t>(announced >> (8 * i));
  // compress reads bound as the room available and sets it to the bytes written, which the resize
  // below relies on.
  EXPECT_EQ(compress(out.data() + 4, &bound, reinterpret_cast<const Bytef*>(text.data()),
                     text.size()),
            Z_OK);
  out.resize(4 + bound);
  return out;
}

// Equality to the byte ties CompressInfo to the default level of zlib's compress. Size 0 is
// covered too: its stream is not empty.
TEST(LinkFrame, CompressedBodyIsZlibCompressOutputBehindItsLength) {
  for (size_t size : {size_t{0}, size_t{1015}, size_t{70000}}) {
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i)
      text[i] = static_cast<char>((i * 7919) % 251);
    CompressInfo info;
    ASSERT_TRUE(info.compress(text.data(), text.size()));
    const Bytes expected = Compressed(text, static_cast<uint32_t>(size));
    EXPECT_EQ(Bytes(info.data(), info.data() + info.length()), expected) << size;
  }
}

TEST(LinkFrame, DamagedAndShortCompressedBodies) {
  const std::string text(3000, 'q');
  const Bytes good = Compressed(text, 3000);
  Bytes damaged = good;
  damaged[damaged.size() / 2] ^= 0x5A;
  Bytes cut = good;
  cut.resize(good.size() / 2);
  const struct {
    const char* name;
    Bytes body;
    bool ok;
  } cases[] = {
      {"intact", good, true},
      {"damaged stream", damaged, false},
      {"cut stream", cut, false},
      {"announced length too small", Compressed(text, 2999), false},
      {"absurd announced length", Compressed(text, kMaxInflatedBodyLength + 1), false},
      {"length only", Bytes{0x10, 0, 0, 0}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CompressInfo info;
    nbase::Unpack unpack(c.body.data(), c.body.size());
    EXPECT_EQ(info.uncompress(unpack), c.ok);
    if (c.ok) {
      EXPECT_EQ(std::string(info.data(), info.length()), text);
    }
  }

  const Bytes too_short = {0x10, 0x00};
  CompressInfo info;
  nbase::Unpack unpack(too_short.data(), too_short.size());
  // A body too short to hold the four-byte length throws instead of returning false, so a caller
  // has to handle both outcomes.
  EXPECT_THROW((void)info.uncompress(unpack), nbase::NException);
}

TEST(LinkFrame, AnnouncedSizeBeyondWhatTheStreamCanHoldIsRefused) {
  // 19 bytes announcing a 32 MiB body.
  const Bytes wire = {0x12, 0x01, 0x02, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02,
                      0x78, 0x9c, 0xab, 0x00, 0x00, 0x00, 0x79, 0x00, 0x79};
  LinkFrame frame;
  nbase::Unpack unpack(wire.data(), wire.size());
  frame.unmarshal(unpack);
  ASSERT_EQ(frame.tag, kLinkFrameTagCompressed);
  CompressInfo info;
  // Nine stream bytes follow the length, and deflate yields at most about 1032 bytes for each, so
  // they can hold under 10000 of the 33554432 announced.
  EXPECT_FALSE(info.uncompress(unpack));
  EXPECT_EQ(info.length(), 0u);

  // The densest stream zlib makes still inflates: a body of zeros at the
  // largest size a frame may carry.
  const std::string zeros(kMaxInflatedBodyLength, '\0');
  // Zeros come close to that ratio of about 1032 to 1, so a stricter bound on announced sizes
  // would refuse a valid body.
  const Bytes dense = Compressed(zeros, kMaxInflatedBodyLength);
  CompressInfo inflated;
  nbase::Unpack dense_unpack(dense.data(), dense.size());
  ASSERT_TRUE(inflated.uncompress(dense_unpack));
  EXPECT_EQ(inflated.length(), zeros.size());
  EXPECT_TRUE(std::string(inflated.data(), inflated.length()) == zeros);
}

}  // namespace
}  // namespace core
}  // namespace base
