#include "engine/files/descramble.h"

#include <mutex>

namespace engine {

namespace {

// splitmix64: a small, well-mixed generator; the streams only have to be
// fixed and reproducible, not secret.
uint64_t NextMix(uint64_t& state) {
  uint64_t z = (state += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

KeyStream StreamFromSeed(uint64_t seed) {
  KeyStream stream{};
  for (size_t i = 0; i < kKeyStreamSize; i += 8) {
    uint64_t v = NextMix(seed);
    for (size_t b = 0; b < 8; ++b) stream[i + b] = static_cast<uint8_t>(v >> (8 * b));
  }
  return stream;
}

// The picture stream is set by a script on the main thread and may be read
// by a picture decoder on another.
struct ImageKey {
  std::mutex lock;
  KeyStream stream{};  // all zero until a script sets a key
};
ImageKey& Image() {
  static ImageKey key;
  return key;
}

}  // namespace

const KeyStream& ScriptCodeKeyStream() {
  static const KeyStream stream = StreamFromSeed(0x536f72764f626a58ull);
  return stream;
}

KeyStream MakeImageKeyStream(std::string_view key) {
  // 64-bit FNV-1a of the key's bytes, then the generator; a different offset
  // basis than the script stream's seed keeps the two apart.
  uint64_t h = 0xcbf29ce484222325ull;
  for (char c : key) {
    h ^= static_cast<uint8_t>(c);
    h *= 0x100000001b3ull;
  }
  return StreamFromSeed(h ^ 0x5069637453637221ull);
}

void ApplyKeyStream(const KeyStream& stream, uint8_t* data, size_t length) {
  size_t whole = length - length % kKeyStreamSize;
  for (size_t base = 0; base < whole; base += kKeyStreamSize)
    for (size_t i = 0; i < kKeyStreamSize; ++i) data[base + i] ^= stream[i];
  for (size_t i = 0; whole + i < length; ++i) data[whole + i] ^= stream[i];
}

void DescrambleScriptCode(uint8_t* data, size_t length) {
  ApplyKeyStream(ScriptCodeKeyStream(), data, length);
}

void SetImageScrambleKey(const char* text) {
  KeyStream stream = MakeImageKeyStream(text ? std::string_view(text) : std::string_view());
  std::lock_guard<std::mutex> guard(Image().lock);
  Image().stream = stream;
}

void DescrambleImageData(uint8_t* data, size_t length) {
  KeyStream stream;
  {
    std::lock_guard<std::mutex> guard(Image().lock);
    stream = Image().stream;
  }
  ApplyKeyStream(stream, data, length);
}

}  // namespace engine
