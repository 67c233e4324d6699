#include "sim/gadget/request_framer.h"

#include <gtest/gtest.h>

#include <numeric>

namespace glacien::sim {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadRequest(uint8_t packet) {
  return {0x01, packet, 0x04};
}

Bytes WriteRequest(uint8_t packet) {
  Bytes frame(28);
  std::iota(frame.begin(), frame.end(), uint8_t{0x40});
  frame[0] = 0x01;
  frame[1] = packet;
  frame[2] = 0x02;
  frame[27] = 0x04;
  return frame;
}

Bytes Block(uint8_t command) {
  Bytes block(74, 0xFF);
  block[0] = 0x01;
  block[1] = 0x00;
  block[2] = command;  // 0x04, the end command, must not pass for a read request
  block[73] = 0x04;
  return block;
}

// Cuts `stream` into packets the way the bus carries it: full packets, then the rest.
std::vector<Bytes> Feed(RequestFramer& framer, const Bytes& stream) {
  std::vector<Bytes> frames;
  size_t at = 0;
  do {
    const size_t n = std::min(RequestFramer::kPacketSize, stream.size() - at);
    for (auto& f : framer.Feed(std::span(stream.data() + at, n))) frames.push_back(std::move(f));
    at += n;
    if (n < RequestFramer::kPacketSize) break;
  } while (true);
  return frames;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST(RequestFramer, EachRequestKindInItsOwnTransferIsOneFrame) {
  for (const Bytes& request : {ReadRequest(1), ReadRequest(0xBD), WriteRequest(7), Block(0x00),
                               Block(0x04), Block(0x05)}) {
    RequestFramer framer;
    EXPECT_EQ(Feed(framer, request), std::vector<Bytes>{request});
  }
}

TEST(RequestFramer, RequestsRunTogetherAreCutByTheirOwnLengths) {
  // Transfers that filled whole packets without a zero-length packet arrive as one stream.
  RequestFramer framer;
  const Bytes stream = Join({WriteRequest(3), WriteRequest(6), Block(0x00), ReadRequest(1),
                             WriteRequest(2), ReadRequest(6)});
  EXPECT_EQ(Feed(framer, stream),
            (std::vector<Bytes>{WriteRequest(3), WriteRequest(6), Block(0x00), ReadRequest(1),
                                WriteRequest(2), ReadRequest(6)}));
}

TEST(RequestFramer, WhatNoRuleFramesEndsWithTheTransfer) {
  RequestFramer framer;
  // A malformed request of four bytes: the rules ask for 28, the short packet ends it at 4.
  const Bytes fourBytes{0x01, 0x01, 0x00, 0x00};
  EXPECT_EQ(Feed(framer, fourBytes), std::vector<Bytes>{fourBytes});
  const Bytes noStart{0x55, 0x01, 0x04, 0x09};
  EXPECT_EQ(Feed(framer, noStart), std::vector<Bytes>{noStart});
  // A zero-length packet with nothing pending yields nothing.
  EXPECT_TRUE(framer.Feed({}).empty());
}

TEST(RequestFramer, ResetDropsARequestCutOffByTheBus) {
  RequestFramer framer;
  const Bytes block = Block(0x00);
  EXPECT_TRUE(framer.Feed(std::span(block.data(), RequestFramer::kPacketSize)).empty());
  framer.Reset();
  EXPECT_EQ(Feed(framer, ReadRequest(1)), std::vector<Bytes>{ReadRequest(1)});
}

}  // namespace
}  // namespace glacien::sim
