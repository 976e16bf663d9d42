// kvoasm: a readable text form of compiled script objects (.kvo), for tests,
// fuzz seeds and inspection. Assemble() builds the file; Disassemble() gives
// text that assembles back to the same bytes, for any input.
//
// Text form, one statement per line, ";" starts a comment:
//
//   .magic plain | scrambled | bytes N x16    header magic (default plain;
//                                          scrambled also scrambles the code)
//   .entry LABEL | NUMBER                  entry offset (default -1: none)
//   .lines N                               read-mark line count (default 0)
//   .func KEY LABEL|NUMBER                 one function-table row, in order
//   .count N / .codesize N                 override the header fields
//   .tail N ...                            bytes after the code block
//   .rawfile                               no header: the file is the .byte data
//   LABEL:                                 a code offset (may precede a statement)
//   .byte N ...  .u16 N ...  .u32 N ...    raw code bytes, little-endian
//   MNEMONIC OPERANDS                      an instruction (engine/vm/opcodes.h)
//
// Operands by kind:
//   int        push.i N            float   push.f 1.5 | push.f bits:0x3fc00000
//   string     push.s "text" [nonul]   text, textctl the same; the NUL is
//              appended unless nonul; UTF-8 is converted to CP932; escapes
//              \n \r \t \0 \\ \" and \xHH (a raw byte, not converted)
//   variable   load FLAGS KEY SLOT   FLAGS a number or names joined by "|":
//              int float str intarr floatarr strarr, persist global thread
//              frame, idx1 idx2 idx3, preinc predec postinc postdec, neg lnot bnot
//   call       call KEY ARGC [CACHE]
//   builtin    builtin ID ARGC     ID a number or a command name (Options)
//   types      locals T...  args T...
//   offset     jmp LABEL | jmp N   (N raw, counted from the operand's end)
//   line       line N              switch  switch OFFSET...
// KEY is a number or a "name" (its CRC-32, after conversion to CP932).
// Numbers are decimal or 0x hex, optionally negative.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kvoasm {

struct Options {
  // Maps a built-in command name to its id; unset or nullopt: unknown name.
  std::function<std::optional<uint32_t>(std::string_view)> builtin_id;
};

struct Result {
  std::vector<uint8_t> bytes;
  std::string error;  // "line N: ..." when assembly failed
  bool ok() const { return error.empty(); }
};

Result Assemble(std::string_view source, const Options& options = {});

// Never fails: what does not parse as an object becomes raw bytes.
std::string Disassemble(std::span<const uint8_t> file);

}  // namespace kvoasm
