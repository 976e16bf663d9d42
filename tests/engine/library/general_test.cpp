// Every command of the general library through CallBuiltin, as a script
// calls it: arguments pushed last first, one result left in their place.
#include "engine/library/general.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/files/crc.h"
#include "engine/library/random.h"
#include "engine/vm/builtin.h"
#include "engine/vm/vm_clock.h"
#include "tests/engine/library/library_fixture.h"
#include "tests/engine/vm/vm_fixture.h"
#include "tests/support/run_program.h"
#include "tests/support/test_support.h"
#include "tests/support/missing_tool.h"

namespace engine {
namespace {

using namespace librarytest;

struct Row {
  const char* name;
  uint32_t id;
  // A function and not a ready list, so the values are made when the row runs. A call consumes the
  // references it is given, so a stored list could not be passed twice.
  std::vector<TScriptValue> (*args)();
  // The result as CallText writes it: a type tag, then the value. Arrays show their three sizes
  // before the elements, so "ai:1x2x3[...]" is an int array of six elements.
  const char* expect;
};

// A lambda without captures converts to the plain function pointer in Row. The variable argument
// list lets the commas between values through and may be empty.
#define ARGS(...) [] { return std::vector<TScriptValue>{__VA_ARGS__}; }

// The clock stands at 1000, which fixes the elapsed_scale rows: from 950, 50 of 100 ticks have
// passed and 50 * 50 / 100 gives 25. A start 40 ticks ahead counts as 40 passed and gives 20. A
// duration of 0 returns the full value. In the wrapping row 4 * 0x40000000 is 2^32, which leaves 0
// in 32 bits.
TEST_F(LibraryTest, EveryCommand) {
  // Some results go against habit. The string comparisons give the order of the second argument
  // against the first, so "b", "a" is -1, and bytes count as unsigned, or 0x83 would sort before
  // "a". str_match answers -1 for a match and 0 for none. Positions and lengths count characters,
  // not bytes. A size of 0 gives one element in an int array but an empty float array. An empty
  // text still has one csv field.
  const Row rows[] = {
      {"random 0", 0xc6282f19, ARGS(I(0)), "i:0"},
      {"get_tick", 0x6584f13e, ARGS(), "i:1000"},
      {"elapsed_scale half", 0xee6b328d, ARGS(I(950), I(100), I(50)), "i:25"},
      {"elapsed_scale capped", 0xee6b328d, ARGS(I(0), I(100), I(50)), "i:50"},
      {"elapsed_scale start ahead", 0xee6b328d, ARGS(I(1040), I(100), I(50)), "i:20"},
      {"elapsed_scale no duration", 0xee6b328d, ARGS(I(0), I(0), I(7)), "i:7"},
      {"elapsed_scale product wraps", 0xee6b328d, ARGS(I(996), I(4), I(0x40000000)), "i:0"},
      {"max", 0x6cfc884a, ARGS(I(3), I(9), I(5)), "i:9"},
      {"max negative", 0x6cfc884a, ARGS(I(-1), I(-7)), "i:-1"},
      {"min", 0x3d053317, ARGS(I(3), I(9), I(5)), "i:3"},
      {"abs", 0x959b0a16, ARGS(I(-5)), "i:5"},
      {"abs INT_MIN", 0x959b0a16, ARGS(I(INT32_MIN)), "i:-2147483648"},
      {"sin 30", 0xee2b6d92, ARGS(F(30)), "f:0.5"},
      {"cos 60", 0x12877048, ARGS(F(60)), "f:0.5"},
      {"tan 45", 0xbdaa8e96, ARGS(F(45)), "f:1"},
      {"click_debounce", 0xb7e3e81c, ARGS(I(9), I(6)), "i:0"},
      {"array_create 1", 0x96b07aee, ARGS(I(3)), "ai:1x1x3[0,0,0]"},
      {"array_create 2", 0x96b07aee, ARGS(I(2), I(3)), "ai:1x2x3[0,0,0,0,0,0]"},
      {"array_create 3", 0x96b07aee, ARGS(I(2), I(1), I(2)), "ai:2x1x2[0,0,0,0]"},
      {"array_create 0", 0x96b07aee, ARGS(I(0)), "ai:1x1x1[0]"},
      {"array_create negative", 0x96b07aee, ARGS(I(2), I(-1)), "ai:1x1x1[0]"},
      {"array_create huge", 0x96b07aee, ARGS(I(100000), I(100000), I(100000)), "ai:1x1x1[0]"},
      {"array_create none", 0x96b07aee, ARGS(), "ai:1x1x1[0]"},
      {"array_create four", 0x96b07aee, ARGS(I(1), I(1), I(1), I(1)), "ai:1x1x1[0]"},
      {"array_create_float", 0xa6ac6ccc, ARGS(I(2)), "af:1x1x2[0.0,0.0]"},
      {"array_create_float 0", 0xa6ac6ccc, ARGS(I(0)), "af:1x1x0[]"},
      {"array_create_float negative", 0xa6ac6ccc, ARGS(I(-2)), "af:1x1x1[0.0]"},
      {"array_create_string", 0x1f57b724, ARGS(I(1), I(2)), "as:1x1x2['','']"},
      {"array_create_string negative", 0x1f57b724, ARGS(I(-1)), "as:1x1x1['']"},
      {"array_empty", 0x3a49e325, ARGS(), "ai:1x1x1[0]"},
      {"array_empty_float", 0xaab68e6d, ARGS(), "af:1x1x1[0.0]"},
      {"array_empty_string", 0x134d5585, ARGS(), "as:1x1x1['']"},
      {"array_copy of a non-array", 0x7fcf3c82, ARGS(I(5)), "ai:1x1x1[0]"},
      {"array_copy_string of a non-array", 0x5bbae511, ARGS(S("x")), "as:1x1x1['']"},
      {"str_mid double-byte", 0x8aef9167, ARGS(S("\x83\x41\x83\x43\x83\x45"), I(1), I(1)), "s:\x83\x43"},
      {"str_mid negative start", 0x8aef9167, ARGS(S("abc"), I(-1), I(2)), "s:"},
      {"str_mid negative count", 0x8aef9167, ARGS(S("abc"), I(1), I(-1)), "s:bc"},
      {"str_mid past the end", 0x8aef9167, ARGS(S("abc"), I(3), I(1)), "s:"},
      {"str_left", 0x06906970, ARGS(S("\x83\x41\x83\x43\x83\x45"), I(2)), "s:\x83\x41\x83\x43"},
      {"str_left 0", 0x06906970, ARGS(S("abc"), I(0)), "s:"},
      {"str_left long", 0x06906970, ARGS(S("abc"), I(10)), "s:abc"},
      {"str_left negative", 0x06906970, ARGS(S("abc"), I(-1)), "s:abc"},
      {"str_right", 0x25401a1f, ARGS(S("a\x83\x41"), I(1)), "s:\x83\x41"},
      {"str_right long", 0x25401a1f, ARGS(S("abc"), I(5)), "s:abc"},
      {"str_compare b first", 0x5c823701, ARGS(S("b"), S("a")), "i:-1"},
      {"str_compare b after", 0x5c823701, ARGS(S("a"), S("b")), "i:1"},
      {"str_compare equal", 0x5c823701, ARGS(S("abc"), S("abc")), "i:0"},
      {"str_compare case counts", 0x5c823701, ARGS(S("abc"), S("ABC")), "i:-1"},
      {"str_compare high bytes", 0x5c823701, ARGS(S("a"), S("\x83\x41")), "i:1"},
      {"str_compare_nocase", 0x45815f6d, ARGS(S("abc"), S("ABC")), "i:0"},
      {"str_compare_nocase order", 0x45815f6d, ARGS(S("ABD"), S("abc")), "i:-1"},
      {"str_length", 0xb0c8f550, ARGS(S("a\x83\x41" "b")), "i:3"},
      {"str_length empty", 0xb0c8f550, ARGS(S("")), "i:0"},
      {"int_to_str", 0x6f769889, ARGS(I(-42)), "s:-42"},
      {"str_to_int", 0x109ca5db, ARGS(S("  -12x")), "i:-12"},
      {"str_to_int plus", 0x109ca5db, ARGS(S("+7")), "i:7"},
      {"str_to_int none", 0x109ca5db, ARGS(S("x1")), "i:0"},
      {"str_to_int clamps high", 0x109ca5db, ARGS(S("99999999999")), "i:2147483647"},
      {"str_to_int clamps low", 0x109ca5db, ARGS(S("-99999999999")), "i:-2147483648"},
      {"str_to_int INT_MIN", 0x109ca5db, ARGS(S("-2147483648")), "i:-2147483648"},
      {"csv_count", 0x00d696cc, ARGS(S("a,b,,c")), "i:4"},
      {"csv_count empty", 0x00d696cc, ARGS(S("")), "i:1"},
      {"csv_field empty field", 0x3fe05b39, ARGS(S("a,b,,c"), I(2)), "s:"},
      {"csv_field last", 0x3fe05b39, ARGS(S("a,b,,c"), I(3)), "s:c"},
      {"csv_field trimmed and unquoted", 0x3fe05b39, ARGS(S("q, \"x\" ,z"), I(1)), "s:x"},
      {"csv_field one quote stays", 0x3fe05b39, ARGS(S("\""), I(0)), "s:\""},
      {"csv_field beyond", 0x3fe05b39, ARGS(S("a,b"), I(2)), "s:"},
      {"csv_field negative", 0x3fe05b39, ARGS(S("a,b"), I(-1)), "s:"},
      {"str_find", 0x69db4512, ARGS(S("abc"), S("B")), "i:1"},
      {"str_find absent", 0x69db4512, ARGS(S("abc"), S("x")), "i:-1"},
      {"str_find after double-byte", 0x69db4512, ARGS(S("\x83\x41\x83\x43x"), S("X")), "i:2"},
      {"str_find never inside a character", 0x69db4512, ARGS(S("\x83\x41"), S("a")), "i:-1"},
      {"str_match ?", 0x4f62152a, ARGS(S("abc"), S("a?c")), "i:-1"},
      {"str_match a*", 0x4f62152a, ARGS(S("abc"), S("a*")), "i:-1"},
      {"str_match *", 0x4f62152a, ARGS(S("abc"), S("*")), "i:-1"},
      {"str_match case", 0x4f62152a, ARGS(S("abc"), S("ABC")), "i:-1"},
      {"str_match shorter", 0x4f62152a, ARGS(S("ab"), S("abc")), "i:0"},
      {"str_match ab*", 0x4f62152a, ARGS(S("ab"), S("ab*")), "i:-1"},
      {"str_match differs", 0x4f62152a, ARGS(S("abd"), S("abc")), "i:0"},
      {"name_hash", 0x4694366a, ARGS(S("ABC")), "i:891568578"},  // zlib crc32("abc")
  };
  for (const Row& r : rows) {
    // Several rows make a command report an error. The text is caught and dropped here, as
    // ErrorsAreReported checks the reports; each capture has to end before the next row starts
    // one.
    testing::internal::CaptureStderr();
    EXPECT_EQ(CallText(r.id, r.args()), r.expect) << r.name;
    testing::internal::GetCapturedStderr();
  }
  // Left by the click_debounce row, which passes 9 and 6: the second argument is the mask.
  EXPECT_EQ(g_debounce_mask, 6);
}

// Called with no arguments at the bottom of a frame, a command reads every
// argument as an int 0: nothing below the frame, never before the stack.
TEST_F(LibraryTest, ArgumentsBelowTheFrameReadAsNothing) {
  struct Short {
    const char* name;
    uint32_t id;
    const char* expect;
  };
  const Short rows[] = {
      {"str_left", 0x06906970, "s:"},   {"str_right", 0x25401a1f, "s:"}, {"str_mid", 0x8aef9167, "s:"},
      {"str_find", 0x69db4512, "i:0"}, {"csv_field", 0x3fe05b39, "s:"}, {"max", 0x6cfc884a, "i:0"},
  };
  ::testing::internal::CaptureStderr();  // some report the missing arguments
  for (const Short& r : rows) {
    // The frame must be empty before each call, or the command would take leftover values for its
    // arguments. From the second row on, this also shows that the previous call cleaned up after
    // itself.
    ASSERT_EQ(Sp(), CurrentFrame()->base) << r.name;
    EXPECT_EQ(CallText(r.id, {}), r.expect) << r.name;
  }
  ::testing::internal::GetCapturedStderr();
}

TEST_F(LibraryTest, ErrorsAreReported) {
  struct ErrorRow {
    const char* name;
    uint32_t id;
    std::vector<TScriptValue> (*args)();
    // Compared as raw bytes with a plain search, so a piece of the message or the command's name
    // with its colon is enough.
    const char* report;  // CP932, part of the text
  };
  // The "1" after \xCD is a separate literal because a hex escape would otherwise take it in as a
  // further digit. In the huge row 70000 * 70000 is 4900000000, more than 32 bits can hold.
  const ErrorRow rows[] = {
      {"random 0", 0xc6282f19, ARGS(I(0)), "\x97\x90\x90\x94\x82\xCC\x8E\xED\x82\xC9\x82O"},
      {"array_create 0", 0x96b07aee, ARGS(I(0)), "\x94z\x97\xF1\x90\x94\x82\xCD" "1"},
      {"array_create_float negative", 0xa6ac6ccc, ARGS(I(-1)), "array_create_float : "},
      {"array_create_string huge", 0x1f57b724, ARGS(I(70000), I(70000)), "array_create_string : "},
      {"array_copy_float of an int array", 0xe2413ef9, ARGS(I(1)), "array_copy_float : "},
  };
  for (const ErrorRow& r : rows) {
    testing::internal::CaptureStderr();
    CallText(r.id, r.args());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(r.report), std::string::npos) << r.name << ": " << err;
  }
}

TEST_F(LibraryTest, ClickDebounceMaskDefaultsToDecide) {
  for (int argc : {0, 1}) {
    // A value the command would not leave by itself, so the 1 below must have been written by the
    // call.
    g_debounce_mask = -1;
    std::vector<TScriptValue> args;
    // A lone argument is not the mask: the 4 has no effect on it, and the result is 1 just as with
    // no argument.
    if (argc) args.push_back(I(4));
    CallText(0xb7e3e81c, args);
    EXPECT_EQ(g_debounce_mask, 1);
  }
}

TEST_F(LibraryTest, RandomFollowsTheOneSequence) {
  // Seed 1 fixes the whole sequence. The first step is 1 * 214013 + 2531011 = 2745024, and its
  // bits from 16 up give 41. With a range of 32768 the raw 15-bit values come through unchanged.
  SeedRandom(1);
  std::vector<int32_t> got;
  for (int k = 0; k < 5; ++k) got.push_back(Call(0xc6282f19, {I(32768)}).i);
  EXPECT_EQ(got, (std::vector<int32_t>{41, 18467, 6334, 26500, 19169}));
  // A negative range acts like its positive size, so both give 0 to 5. The draws continue the
  // sequence seeded above, which makes the outcome the same on each run and the check for gaps
  // reliable.
  for (int32_t n : {6, -6}) {
    std::vector<int> seen(6);
    for (int k = 0; k < 600; ++k) {
      int32_t v = Call(0xc6282f19, {I(n)}).i;
      ASSERT_TRUE(v >= 0 && v < 6) << n << " gave " << v;
      ++seen[v];
    }
    for (int s : seen) EXPECT_GT(s, 0) << n;
  }
}

TEST_F(LibraryTest, RandomRealSkipsTheTopValue) {
  // The state whose next value is 32767: state * 214013 + 2531011 = 0x7fff0000.
  uint32_t inverse = 214013;  // Newton's iteration for the inverse mod 2^32
  // The start value is right in its lowest 3 bits, as the square of an odd number is 1 modulo 8.
  // Each round doubles that: 6, 12, 24, 48, so five rounds more than cover 32 bits. Unsigned
  // overflow does the reduction mod 2^32.
  for (int k = 0; k < 5; ++k) inverse *= 2 - 214013u * inverse;
  // Runs one step of the generator backwards: subtract the increment, then multiply by the inverse
  // of the factor.
  uint32_t state = (0x7fff0000u - 2531011u) * inverse;
  SetRandomState(state);
  // The first step lands on 0x7fff0000, whose value 32767 would divide to exactly 1.0. The command
  // has to draw again, so the expected result comes from the second step.
  uint32_t after = state * 214013u + 2531011u;
  after = after * 214013u + 2531011u;
  float expect = static_cast<float>((after >> 16) & 0x7fff) / 32767.0f;
  TScriptValue r = Call(0x46b18379, {});
  EXPECT_EQ(r.type, kTypeFloat);
  EXPECT_EQ(BitsToFloat(r.bits), expect);
  // With the top value skipped, the largest result is 32766 / 32767, still below 1 as a float.
  for (int k = 0; k < 2000; ++k) {
    float f = BitsToFloat(Call(0x46b18379, {}).bits);
    ASSERT_TRUE(f >= 0.0f && f < 1.0f) << f;
  }
}

TEST_F(LibraryTest, ArrayCopiesAreIndependent) {
  TScriptValue src = Call(0x1f57b724, {I(2)});
  // The slot owns its string, so the old one is released before the new one takes its place.
  ReleaseString(ArrayStrings(src.arr)[1]);
  ArrayStrings(src.arr)[1] = NewString("one");
  AddRef(src.arr);  // the call consumes one reference
  TScriptValue copy = Call(0x5bbae511, {src});
  ASSERT_EQ(copy.type, kTypeStringArray);
  EXPECT_NE(copy.arr, src.arr);
  EXPECT_EQ(Describe(copy), "as:1x1x2['','one']");
  // The elements are checked besides the arrays: if both arrays held the same string, the source
  // would not be independent.
  EXPECT_NE(ArrayStrings(copy.arr)[1], ArrayStrings(src.arr)[1]);
  ReleaseString(ArrayStrings(copy.arr)[1]);
  ArrayStrings(copy.arr)[1] = NewString("two");
  // The copy now says "two" in the same slot, and the source must still say "one".
  EXPECT_EQ(Describe(src), "as:1x1x2['','one']");
  ReleaseValue(copy);
  ReleaseValue(src);

  TScriptValue ints = Call(0x96b07aee, {I(2), I(2)});
  AddRef(ints.arr);  // keep it past the call
  // Index 3 is the last element of the 2x2 array. It is set before the copy, so both start with 7
  // there and only the copy changes to 8.
  ArrayInts(ints.arr)[3] = 7;
  TScriptValue int_copy = Call(0x7fcf3c82, {ints});
  ArrayInts(int_copy.arr)[3] = 8;
  EXPECT_EQ(Describe(ints), "ai:1x2x2[0,0,0,7]");
  EXPECT_EQ(Describe(int_copy), "ai:1x2x2[0,0,0,8]");
  ReleaseValue(int_copy);
  ReleaseValue(ints);
}

// The iconv program converts the test data, not our own converter.
std::string Iconv(const std::string& from, const std::string& to, const std::string& bytes) {
  testsupport::TempDir dir;
  testsupport::WriteFileText(dir / "in", bytes);
  auto r = testsupport::RunProgram({"iconv", "-f", from, "-t", to, (dir / "in").string()}, {}, "", 60000, false);
  // Reported here, so a conversion that iconv refuses is seen as such and not just as a wrong
  // result in the calling test.
  EXPECT_EQ(r.exit_code, 0) << "iconv -f " << from << " -t " << to;
  return r.output;
}

// Trail bytes 0x41-0x7A look like ASCII letters: ア 83 41, ヂ 83 61, ポ 83 7C,
// ミ 83 7E; full-width letters stay as they are.
TEST_F(LibraryTest, CaseCommandsFoldOnlyAsciiLetters) {
  if (!testsupport::HaveProgram("iconv")) SORVEK_SKIP_MISSING() << "iconv missing";
  struct CaseRow {
    uint32_t id;
    const char* text;
    const char* expect;
  };
  // The rows mirror each other, one to upper case and one to lower. Between the ASCII letters
  // stand characters whose trail bytes fall in or near the letter range; folding byte by byte
  // would turn the 83 41 of ア into 83 61, which is ヂ.
  const CaseRow rows[] = {
      {0x266a3c79, "aアbヂcポdミｚＡ表", "AアBヂCポDミｚＡ表"},
      {0xad74d9ac, "AアBヂCポDミｚＡ表", "aアbヂcポdミｚＡ表"},
  };
  for (const CaseRow& r : rows) {
    std::string cp932 = Iconv("UTF-8", "CP932", r.text);
    std::string result = CallText(r.id, {MakeString(cp932)});
    ASSERT_EQ(result.substr(0, 2), "s:");
    // The tag is cut off and the rest converted back to UTF-8, so a failure prints readable text
    // and a damaged character shows up as another one.
    EXPECT_EQ(Iconv("CP932", "UTF-8", result.substr(2)), r.expect) << r.text;
  }
  // A search for a letter never lands on a trail byte.
  std::string text = Iconv("UTF-8", "CP932", "アヂa");
  // The bytes are 83 41 83 61 61. Without regard to case, a search by bytes would stop at the 41
  // or the first 61, both trail bytes. The right answer is the third character, position 2.
  EXPECT_EQ(CallText(0x69db4512, {MakeString(text), S("a")}), "i:2");
  // A match, given as -1: the texts differ in the case of the last letter alone, while their
  // double-byte characters must agree exactly.
  EXPECT_EQ(CallText(0x4f62152a, {MakeString(text), MakeString(Iconv("UTF-8", "CP932", "アヂA"))}), "i:-1");
}

}  // namespace
}  // namespace engine
