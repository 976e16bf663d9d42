/*
 * Checks the XOR scrambling of script code and pictures against a second model of the same rule. A
 * key stream of 1024 bytes is laid over the data and starts again at each block, and as XOR undoes
 * itself, one call both scrambles and restores. The script stream is fixed, while the picture
 * stream comes from a key that is set beforehand and stays in force for later calls.
 */
#include "engine/files/descramble.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace engine {
namespace {

// The factor 37 is odd, so 256 bytes in a row are all different and a shifted byte would show.
std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 37 + 11);
  return v;
}

// Copying avoids a misaligned or wrongly typed read through the byte pointer.
uint32_t Word(const uint8_t* p) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}

// The block rule, written the other way round: whole 1024-byte pieces word by
// word against the stream's words, the tail byte by byte against its first
// bytes.
std::vector<uint8_t> ByWords(const KeyStream& stream, std::vector<uint8_t> data) {
  // For 3000 bytes this is 2048, which leaves a tail of 952.
  size_t whole = data.size() / 1024 * 1024;
  for (size_t base = 0; base < whole; base += 1024)
    for (size_t w = 0; w < 256; ++w) {
      uint32_t x = Word(&data[base + 4 * w]) ^ Word(&stream[4 * w]);
      std::memcpy(&data[base + 4 * w], &x, 4);
    }
  for (size_t i = whole; i < data.size(); ++i) data[i] ^= stream[i - whole];
  return data;
}

TEST(Descramble, BlockRuleAndInverse) {
  // The sizes lie on both sides of one block and include none at all.
  for (size_t n : {0u, 1u, 3u, 1023u, 1024u, 1025u, 2048u, 3000u}) {
    std::vector<uint8_t> data = Pattern(n);
    std::vector<uint8_t> scrambled = data;
    DescrambleScriptCode(scrambled.data(), scrambled.size());
    EXPECT_EQ(scrambled, ByWords(ScriptCodeKeyStream(), data)) << n;
    // A very short piece could meet zero bytes of the stream and stay unchanged by chance.
    if (n >= 16) {
      EXPECT_NE(scrambled, data) << n;
    }
    DescrambleScriptCode(scrambled.data(), scrambled.size());
    EXPECT_EQ(scrambled, data) << n;
  }
}

TEST(Descramble, ShortBlockUsesStreamStartAndLongBlockRepeatsIt) {
  const KeyStream& s = ScriptCodeKeyStream();
  // XOR with zeros leaves the bare stream in the buffer, so it can be compared directly.
  std::vector<uint8_t> zeros(2048, 0);
  DescrambleScriptCode(zeros.data(), zeros.size());
  EXPECT_TRUE(std::equal(s.begin(), s.end(), zeros.begin()));
  EXPECT_TRUE(std::equal(s.begin(), s.end(), zeros.begin() + 1024));
  std::vector<uint8_t> short_block(1023, 0);
  DescrambleScriptCode(short_block.data(), short_block.size());
  EXPECT_TRUE(std::equal(short_block.begin(), short_block.end(), s.begin()));
}

TEST(Descramble, PictureStreamDependsOnKeyAlone) {
  std::vector<uint8_t> data = Pattern(1500);
  std::vector<uint8_t> unset = data;
  DescrambleImageData(unset.data(), unset.size());
  EXPECT_EQ(unset, data);  // no key yet: the stream is all zero

  SetImageScrambleKey("key-one");
  std::vector<uint8_t> a = data;
  DescrambleImageData(a.data(), a.size());
  EXPECT_EQ(a, ByWords(MakeImageKeyStream("key-one"), data));
  // Setting another key in between shows that nothing of an earlier key or call carries over.
  SetImageScrambleKey("key-two");
  SetImageScrambleKey("key-one");
  std::vector<uint8_t> b = data;
  DescrambleImageData(b.data(), b.size());
  EXPECT_EQ(a, b);
  EXPECT_NE(MakeImageKeyStream("key-one"), MakeImageKeyStream("key-two"));
  EXPECT_NE(MakeImageKeyStream(""), ScriptCodeKeyStream());
  SetImageScrambleKey("");
}

}  // namespace
}  // namespace engine
