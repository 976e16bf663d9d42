/*
 * Checks the script assembler and its disassembler against fixed bytes, against the engine's own
 * object parser and against an outside Python reader. The small helpers carry most of the work:
 * one assembles and reports errors, one extracts the code block, and one takes a file to text and
 * back. The encoding tests pin down single instructions and header fields, and the round-trip
 * tests then cover whole files, including damaged ones. Round trips alone would miss a mistake
 * made the same way in both directions, which is why the fixed bytes and the outside reader
 * matter.
 */
#include "tools/kvoasm/kvoasm.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/files/descramble.h"
#include "engine/vm/objectfile.h"
#include "engine/vm/opcodes.h"
#include "tests/support/run_program.h"
#include "tests/support/test_support.h"
#include "tests/support/missing_tool.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a failure
// the caller goes on with whatever bytes the result holds, which the Errors test expects to be
// none.
Bytes MustAssemble(const std::string& text, const kvoasm::Options& options = {}) {
  kvoasm::Result r = kvoasm::Assemble(text, options);
  EXPECT_TRUE(r.ok()) << r.error << "\n" << text;
  return r.bytes;
}

// The code block of an assembled plain object without functions.
Bytes CodeOf(const std::string& body) {
  // The code is cut out by the engine's parser rather than by a fixed offset, so each row also
  // shows that the engine accepts the file.
  Bytes file = MustAssemble(body);
  engine::ObjectFileContents c;
  EXPECT_EQ(engine::ParseObjectFile(file, &c), engine::ObjectFileError::kNone) << body;
  return c.code;
}

// Compares both ways: the text must give back the same bytes, and those bytes the same text. A
// failed ASSERT leaves just this helper, so a calling loop keeps running unless it checks for
// failure itself.
void ExpectRoundTrip(const Bytes& file, const std::string& what) {
  std::string text = kvoasm::Disassemble(file);
  kvoasm::Result again = kvoasm::Assemble(text);
  ASSERT_TRUE(again.ok()) << what << ": " << again.error << "\n" << text;
  EXPECT_EQ(again.bytes, file) << what << "\n" << text;
  EXPECT_EQ(kvoasm::Disassemble(again.bytes), text) << what;
}

TEST(KvoAsm, InstructionEncodings) {
  struct Row {
    const char* source;
    Bytes code;
  };
  // Numbers are little-endian. A string's length includes its NUL, so "ab" has 3, or 2 with nonul,
  // and UTF-8 source text is stored as CP932. A jump to a label counts from the end of its
  // operand: "a: jmp a" is 6 bytes long and stores -6. In the switch, each offset counts from the
  // end of its own slot: x at 12 minus 8 gives 4, y at 14 minus 12 gives 2. A call writes its
  // optional third operand, 0 when left out, before the second.
  const Row rows[] = {
      {"push.i -2", {0x00, 0x08, 0xfe, 0xff, 0xff, 0xff}},
      {"push.f 1.5", {0x03, 0x08, 0x00, 0x00, 0xc0, 0x3f}},
      {"push.f bits:0x7fc00001", {0x03, 0x08, 0x01, 0x00, 0xc0, 0x7f}},
      {"push.s \"ab\"", {0x01, 0x08, 0x03, 0x00, 'a', 'b', 0x00}},
      {"push.s \"ab\" nonul", {0x01, 0x08, 0x02, 0x00, 'a', 'b'}},
      {"push.s \"\xe3\x82\xa2\"", {0x01, 0x08, 0x03, 0x00, 0x83, 0x41, 0x00}},  // ア
      {"text \"\\x83\\n\"", {0x40, 0x08, 0x03, 0x00, 0x83, 0x0a, 0x00}},
      {"load int|frame 0x11223344 -1", {0x02, 0x08, 0x60, 0x00, 0x44, 0x33, 0x22, 0x11, 0xff, 0xff}},
      {"eload float|global|idx2|postinc|neg 5 3",
       {0x37, 0x08, 0x2b, 0x11, 0x05, 0, 0, 0, 0x03, 0x00}},
      {"set.i.pop 0x0360 0 1", {0x10, 0x02, 0x60, 0x03, 0, 0, 0, 0, 0x01, 0x00}},
      {"call 0xaabbccdd 2", {0x0f, 0x08, 0xdd, 0xcc, 0xbb, 0xaa, 0, 0, 0, 0, 0x02, 0x00}},
      {"call.pop 1 0 7", {0x10, 0x08, 1, 0, 0, 0, 7, 0, 0, 0, 0, 0}},
      {"builtin.pop 0xcf35f0e3 1", {0x35, 0x08, 0xe3, 0xf0, 0x35, 0xcf, 0x01, 0x00}},
      {"locals 0 1 2", {0x29, 0x08, 0x03, 0x00, 0, 1, 2}},
      {"args", {0x36, 0x08, 0x00, 0x00}},
      {"line 300", {0x3a, 0x08, 0x2c, 0x01}},
      {"a: jmp a", {0x2c, 0x08, 0xfa, 0xff, 0xff, 0xff}},
      {"jf b\nb: ret", {0x2e, 0x08, 0, 0, 0, 0, 0x2b, 0x08}},
      {"jt 100", {0x2d, 0x08, 100, 0, 0, 0}},
      {"switch x y\nx: pop\ny: ret",
       {0x50, 0x08, 2, 0, 4, 0, 0, 0, 2, 0, 0, 0, 0x2f, 0x08, 0x2b, 0x08}},
      {".byte 1 0xff -1\n.u16 0x1234\n.u32 -2",
       {1, 0xff, 0xff, 0x34, 0x12, 0xfe, 0xff, 0xff, 0xff}},
  };
  for (const Row& r : rows) EXPECT_EQ(CodeOf(r.source), r.code) << r.source;
}

TEST(KvoAsm, HeaderFields) {
  // The instructions here take 2 bytes each, so start is at 2 and init at 4. A target given as a
  // number, such as 99, is stored as it stands even though it lies beyond the code.
  Bytes file = MustAssemble(R"(
      .lines 10
      .entry start
      .func "$init@GLOBAL" init
      .func 0x12345678 99
      nop
  start: ret
  init:  ret
      .tail 0xaa 0xbb
  )");
  Bytes expect(engine::kPlainObjectMagic, engine::kPlainObjectMagic + 16);
  auto put = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) expect.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  put(2);           // entry
  put(10);          // lines
  put(2);           // count
  put(0xb1bb8adc);  // zlib crc32("$init@GLOBAL")
  put(4);
  put(0x12345678);
  put(99);
  put(6);  // code size
  // The two .tail bytes follow the code but are not counted in its size of 6.
  for (uint8_t b : {0x91, 0x01, 0x2b, 0x08, 0x2b, 0x08, 0xaa, 0xbb}) expect.push_back(b);
  EXPECT_EQ(file, expect);
}

// Assembles one body plain and scrambled, undoes the scrambling by hand, and then checks that the
// engine's parser arrives at the same code by itself.
TEST(KvoAsm, ScrambledObjectsCarryScrambledCode) {
  const char* body = "push.i 7\nret\n";
  Bytes plain = MustAssemble(body);
  Bytes scrambled = MustAssemble(std::string(".magic scrambled\n") + body);
  ASSERT_EQ(plain.size(), scrambled.size());
  EXPECT_EQ(0, std::memcmp(scrambled.data(), engine::kScrambledObjectMagic, 16));
  // With no functions the code starts at 32: 16 bytes of magic, then entry, lines, count and code
  // size at 4 bytes each.
  Bytes code(scrambled.begin() + 32, scrambled.end());
  engine::DescrambleScriptCode(code.data(), code.size());
  EXPECT_EQ(code, Bytes(plain.begin() + 32, plain.end()));
  engine::ObjectFileContents c;
  ASSERT_EQ(engine::ParseObjectFile(scrambled, &c), engine::ObjectFileError::kNone);
  EXPECT_TRUE(c.scrambled);
  EXPECT_EQ(c.code, Bytes(plain.begin() + 32, plain.end()));
}

TEST(KvoAsm, Errors) {
  struct Row {
    const char* source;
    const char* expect;  // start of the error text
  };
  // The numbers sit past the limits of their fields: 4294967296 is one more than 32 bits hold, and
  // 70000 does not fit the 16-bit line operand. An undefined entry label is reported without a
  // line number.
  const Row rows[] = {
      {"nop\nfrob 1", "line 2: unknown mnemonic"},
      {"jmp nowhere", "line 1: undefined label"},
      {"push.i 0x1zz", "line 1: bad number"},
      {"push.i 4294967296", "line 1: number out of range"},
      {"line 70000", "line 1: number out of range"},
      {"push.i", "line 1: 'push.i' takes 1 operands"},
      {"push.s \"abc", "line 1: unterminated string"},
      {"push.s \"\xf0\x9f\x98\x80\"", "line 1: text that CP932 cannot hold"},
      {"load int|nosuch 0 0", "line 1: unknown flag"},
      {"builtin time_wait 1", "line 1: unknown built-in command"},
      {"a: nop\na: nop", "line 2: label defined twice"},
      {".magic fancy", "line 1: .magic takes"},
      {".what", "line 1: unknown directive"},
      {".entry nowhere", "undefined label"},
  };
  for (const Row& r : rows) {
    kvoasm::Result res = kvoasm::Assemble(r.source);
    EXPECT_FALSE(res.ok()) << r.source;
    // rfind from position 0 can match at the start alone, so this is a prefix test; the rest of
    // the message is free to change.
    EXPECT_EQ(res.error.rfind(r.expect, 0), 0u) << r.source << " -> " << res.error;
    EXPECT_TRUE(res.bytes.empty());
  }
}

// The assembler knows no built-in names of its own: without a resolver the same source is an
// error, as the Errors test shows. With one, the name must assemble to the same bytes as the
// number it stands for.
TEST(KvoAsm, BuiltinNamesComeFromTheResolver) {
  kvoasm::Options options;
  options.builtin_id = [](std::string_view name) -> std::optional<uint32_t> {
    if (name == "time_wait") return 0xcf35f0e3;
    return std::nullopt;
  };
  EXPECT_EQ(MustAssemble("builtin time_wait 1", options), MustAssemble("builtin 0xcf35f0e3 1"));
}

// One instruction of every opcode, with operands of its kind.
std::string EveryOpcode() {
  std::string text = ".entry top\n.lines 3\n.func \"f\" top\ntop:\n";
  using K = engine::OperandKind;
  // Walking the engine's table means that an opcode added there is covered here without a change,
  // as long as its operand kind has a case below.
  for (const auto& row : engine::kOpcodeTable) {
    text += std::string("  ") + row.mnemonic;
    switch (row.operand) {
      case K::kNone: break;
      case K::kInt32: text += " -123456"; break;
      case K::kFloat32: text += " -2.25"; break;
      // Mixes kana, escaped quotes and a lone 0x81, which is a CP932 lead byte without its trail
      // byte and so cannot be shown as a character.
      case K::kString: text += " \"\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88 \\\"q\\\" \\x81\""; break;
      case K::kVariable: text += " strarr|thread|idx3|predec|lnot \"v\" 4"; break;
      case K::kCall: text += " \"callee\" 3 9"; break;
      case K::kTypeList: text += " 0 5 2"; break;
      case K::kOffset: text += " top"; break;
      case K::kBuiltin: text += " 0x8d8fb32e 0"; break;
      case K::kLine: text += " 17"; break;
      case K::kSwitch: text += " top end 5"; break;
    }
    text += "\n";
  }
  // The switch operands name this label, so the text has targets both behind and ahead.
  return text + "end:\n";
}

TEST(KvoAsm, DisassemblyReassemblesByteForByte) {
  ExpectRoundTrip(MustAssemble(EveryOpcode()), "every opcode");
  ExpectRoundTrip(MustAssemble(".magic scrambled\n" + EveryOpcode()), "scrambled");
  // Files that are malformed or unusual on purpose. The disassembler must not mend or drop
  // anything: false counts and sizes, cut operands and stray bytes all have to survive. The float
  // row holds a NaN with payload bits and a negative zero, which a careless number format would
  // lose.
  const char* odd[] = {
      ".u16 0x0000 0x1234\n.byte 0x00",                // undefined opcodes, odd tail
      "push.s \"x\" nonul\n.byte 0x08 0x00 0x00",      // string without NUL
      ".u16 0x0801\n.byte 0x10 0x00 0x41",             // operand cut off by the end
      ".entry 1\n.func 7 -5\nnop\n.tail 1 2 3",        // targets inside/outside
      ".magic bytes 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16\nret",
      ".count 5\nret",                                  // table runs past the end
      ".codesize 1000\nret",                            // code runs past the end
      ".rawfile\n.byte 1 2 3",
      "jmp 3\nswitch -100 0\nnop",                      // offsets not at instructions
      "push.f bits:0x7fc00001\npush.f 1e+30\npush.f -0\npush.f 3",
  };
  for (const char* source : odd) ExpectRoundTrip(MustAssemble(source), source);
}

TEST(KvoAsm, ArbitraryBytesRoundTrip) {
  // The fixed seed and the plain use of rng() give the same 300 mutations on each run, so a
  // reported number can be reproduced.
  std::mt19937 rng(12345);
  Bytes base = MustAssemble(EveryOpcode());
  for (int i = 0; i < 300; ++i) {
    Bytes b = base;
    // Every third file is cut to a random length, from nothing up to its full size. An empty file
    // skips the overwriting below, where its size would be a zero divisor.
    if (i % 3 == 0) b.resize(rng() % (b.size() + 1));
    int flips = 1 + static_cast<int>(rng() % 8);
    for (int k = 0; k < flips && !b.empty(); ++k) b[rng() % b.size()] = static_cast<uint8_t>(rng());
    ExpectRoundTrip(b, "mutation " + std::to_string(i));
    // Stops at the first bad mutation, since the helper's ASSERT does not end this loop.
    if (HasFailure()) break;
  }
}

// An outside reader (Python struct + zlib) agrees on the header, the table
// and the name keys.
TEST(KvoAsm, IndependentReaderAgrees) {
  if (!testsupport::HaveProgram("python3")) SORVEK_SKIP_MISSING() << "python3 missing";
  testsupport::TempDir dir;
  Bytes file = MustAssemble(
      ".entry main\n.lines 12\n"
      ".func \"$init@GLOBAL\" init\n"
      ".func \"main@START\" main\n"
      ".func \"\xe6\x97\xa5\xe6\x9c\xac\" init\n"  // 日本, hashed as CP932
      "nop\ninit: push.i 1\nmain: ret\n");
  testsupport::WriteFileBytes(dir / "t.kvo", file);
  // The reader script lies beside this source file, so it is found through __FILE__ and not
  // through the current folder.
  std::string script = (std::filesystem::path(__FILE__).parent_path() / "kvo_reader.py").string();
  // The last argument drops stderr, so that a Python warning cannot upset the exact comparison of
  // the output.
  auto r = testsupport::RunProgram(
      {"python3", script, (dir / "t.kvo").string(), "$init@GLOBAL", "main@START", "\xe6\x97\xa5\xe6\x9c\xac"}, {},
      "", 60000, false);
  ASSERT_EQ(r.exit_code, 0);
  // nop takes 2 bytes, so init is at 2; push.i takes 6, which puts main at 8, and the final ret
  // brings the code to 10. Two table entries share init, so offset 2 appears twice.
  EXPECT_EQ(r.output,
            "entry 8 lines 12 count 3 code 10\n"
            "func 0 name-ok offset 2\n"
            "func 1 name-ok offset 8\n"
            "func 2 name-ok offset 2\n");
}

}  // namespace
