// Descrambling of scrambled script-object code blocks and of the pixel data
// of scrambled engine pictures.
//
// Both work on a block the same way: byte i of the block is XORed with byte
// (i mod 1024) of a 1024-byte key stream (which is the same as XORing every
// 32-bit word of each whole 1024-byte piece with the stream word at the same
// position, and the tail bytes with the first stream bytes). Applying a
// routine twice restores the data, so the same routines scramble.
//
// compatibility: the key streams are this player's own (a fixed one for
// script code, one derived from the key string alone for pictures); objects
// and pictures scrambled by other tools are not read correctly.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace engine {

inline constexpr size_t kKeyStreamSize = 1024;
using KeyStream = std::array<uint8_t, kKeyStreamSize>;

// The fixed stream of script code; takes no input.
const KeyStream& ScriptCodeKeyStream();
// The picture stream of a key string: depends on the string's bytes alone.
KeyStream MakeImageKeyStream(std::string_view key);
// XORs the block with the stream by the block rule above.
void ApplyKeyStream(const KeyStream& stream, uint8_t* data, size_t length);

// In place, for "SorvekObjX1.000" objects.
void DescrambleScriptCode(uint8_t* data, size_t length);
// Replaces the picture stream (which starts all zero) from a NUL-terminated
// key string that a script supplies.
void SetImageScrambleKey(const char* text);
// Applies the current picture stream in place.
void DescrambleImageData(uint8_t* data, size_t length);

}  // namespace engine
