/*
 * Tests the hand-over frame codec. encode_handover writes a header of tag and length, then the
 * folder and the arguments joined by '|' and ended by a zero byte. parse_handover accepts a frame
 * only when its tag, length and bytes agree exactly. The helpers build frames by hand, so tests
 * can make headers that disagree with their payload. Other cases pin how make_valid_utf8 repairs
 * invalid text and how encoding leaves out whole arguments that would push the payload past
 * kHandoverMaxPayload.
 */
#include "shell/services/handover_frame.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes tag and length as four bytes each, least significant first; a length of 30 becomes 1E 00
// 00 00.
Bytes frame(std::uint32_t tag, std::uint32_t length, std::string_view payload) {
  Bytes out;
  for (const auto v : {tag, length}) {
    for (int s = 0; s < 32; s += 8) out.push_back(static_cast<std::uint8_t>(v >> s));
  }
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

// The length is the view's size, so the terminating zero must be inside the view; the literals
// pass an explicit size because a plain literal would stop at the zero.
Bytes text_frame(std::string_view text_with_zero) {
  return frame(shell::kHandoverTag, static_cast<std::uint32_t>(text_with_zero.size()),
               text_with_zero);
}

TEST(HandoverFrame, EncodesTagLengthAndTerminatedText) {
  const std::vector<std::string> args{"/usr/bin/brelmora", "--x"};
  // The 30 bytes are 7 for the folder, 1 separator, 17 for the program, 1 separator, 3 for "--x"
  // and 1 zero.
  const Bytes expected = text_frame(std::string_view("/home/u|/usr/bin/brelmora|--x\0", 30));
  EXPECT_EQ(shell::encode_handover("/home/u", args), expected);
}

TEST(HandoverFrame, ParsesFramesAsTheRunningInstanceSeesThem) {
  using H = shell::Handover;
  // big plus its zero is exactly kHandoverMaxPayload bytes, so the "over the cap" case, with one
  // byte more, is the first size refused.
  const std::string big(shell::kHandoverMaxPayload - 1, 'a');
  const struct {
    const char* name;
    Bytes bytes;
    std::optional<H> expected;
  } cases[] = {
      {"directory and args", text_frame(std::string_view("/w|/bin/b|x y\0", 14)),
       H{"/w", {"/bin/b", "x y"}}},
      {"empty pieces kept", text_frame(std::string_view("|a||\0", 5)), H{"", {"a", "", ""}}},
      {"directory only", text_frame(std::string_view("/w\0", 3)), H{"/w", {}}},
      {"only the zero", text_frame(std::string_view("\0", 1)), H{"", {}}},
      {"text ends at the first zero", text_frame(std::string_view("/w|a\0b|c\0", 9)),
       H{"/w", {"a"}}},
      {"invalid UTF-8 replaced", text_frame(std::string_view("/\xff|\xc3\0", 5)),
       H{"/\xEF\xBF\xBD", {"\xEF\xBF\xBD"}}},
      {"payload at the cap", text_frame(big + std::string(1, '\0')), H{big, {}}},
      {"other tag", frame(1543, 3, std::string_view("a|\0", 3)), std::nullopt},
      {"no terminating zero", text_frame("a|b"), std::nullopt},
      {"zero length", frame(shell::kHandoverTag, 0, ""), std::nullopt},
      {"length beyond the bytes", frame(shell::kHandoverTag, 9, std::string_view("a|\0", 3)),
       std::nullopt},
      {"bytes beyond the length", frame(shell::kHandoverTag, 3, std::string_view("a|\0z", 4)),
       std::nullopt},
      {"over the cap", text_frame(big + "b" + std::string(1, '\0')), std::nullopt},
      {"short header", Bytes{0x06, 0x06, 0, 0, 3}, std::nullopt},
      {"empty", Bytes{}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shell::parse_handover(c.bytes), c.expected) << c.name;
  }
}

TEST(HandoverFrame, RoundTripsAndRepairsInvalidText) {
  const std::vector<std::string> args{"/opt/b", "é", "\xe2\x82"};
  const auto parsed = shell::parse_handover(shell::encode_handover("/tmp/\xc0\xafx", args));
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->cwd, "/tmp/\xEF\xBF\xBD\xEF\xBF\xBDx");
  EXPECT_EQ(parsed->args, (std::vector<std::string>{"/opt/b", "é", "\xEF\xBF\xBD"}));
}

// The fill is room − 6 bytes, so "/w|", fill, "|" and "xy" add up to exactly room. For many small
// arguments, each "abcd" costs 5 bytes with its separator, so n of them fit when 2 + 5n ≤ room,
// that is n = (room − 2) / 5.
TEST(HandoverFrame, ArgumentsPastTheCapAreLeftOutWhole) {
  const std::size_t room = shell::kHandoverMaxPayload - 1;  // the text, without its zero
  const std::string cwd = "/w";
  const std::string fill(room - cwd.size() - 1 - 2 - 1, 'a');  // "/w|" + fill + "|" + 2 bytes
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> kept;
  } cases[] = {
      {"exactly at the cap", {fill, "xy"}, {fill, "xy"}},
      {"one byte over: the last goes", {fill, "xyz"}, {fill}},
      {"a huge one and those after it go",
       {"/bin/b", std::string(70'000, 'h'), "--after"},
       {"/bin/b"}},
      {"many small ones: as many as fit", std::vector<std::string>(20'000, "abcd"),
       std::vector<std::string>((room - 3 + 1) / 5, "abcd")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto bytes = shell::encode_handover(cwd, c.args);
    // The encoded frame never exceeds the header plus the cap, whatever arguments it is given.
    EXPECT_LE(bytes.size(), shell::kHandoverHeaderSize + shell::kHandoverMaxPayload);
    const auto parsed = shell::parse_handover(bytes);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->cwd, cwd);
    EXPECT_EQ(parsed->args, c.kept);
  }
}

// Each case's output has one r for each ill-formed piece the repair finds in the input.
TEST(HandoverFrame, ReplacesEachMaximalIllFormedSubpart) {
  const std::string r = "\xEF\xBF\xBD";
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"plain ascii", "plain ascii"},
      {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"},
      {"\x80", r},                          // lone continuation
      {"\xc0\xaf", r + r},                  // overlong lead is never valid
      {"\xe0\x80\xaf", r + r + r},          // overlong three-byte form
      {"\xed\xa0\x80", r + r + r},          // surrogate
      {"\xf4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
      {"\xe2\x82", r},                      // truncated at the end: one replacement
      {"\xe2\x82x", r + "x"},               // truncated before ascii
      {"\xf0\x9f\x98", r},
      {"\xf5\xff", r + r},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    // PrintToString shows the input with its escapes, because the raw bytes would not print
    // readably.
    EXPECT_EQ(shell::make_valid_utf8(c.in), c.out) << testing::PrintToString(c.in);
  }
}

}  // namespace
