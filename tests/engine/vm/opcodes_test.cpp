/*
 * Checks the opcode table against the lookup that searches it, and the helpers that interpret what
 * follows an opcode. One part walks the table for order, unique names and matching pop forms. The
 * rest measures operands in raw bytes and packs and unpacks variable flags.
 */
#include "engine/vm/opcodes.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace engine {
namespace {

// The lookup bisects, so the table must stay sorted; mnemonics must be unique
// for the assembler to map them back.
TEST(OpcodeTable, SortedUniqueAndFindable) {
  std::set<std::string> names;
  for (size_t i = 0; i < std::size(kOpcodeTable); ++i) {
    if (i > 0) {
      // Strictly less, so a code listed twice fails as well as one out of order.
      EXPECT_LT(kOpcodeTable[i - 1].code, kOpcodeTable[i].code);
    }
    EXPECT_TRUE(names.insert(kOpcodeTable[i].mnemonic).second)
        << kOpcodeTable[i].mnemonic;
    // Comparing addresses demands the very row, not just one with equal contents.
    EXPECT_EQ(FindOpcodeInfo(kOpcodeTable[i].code), &kOpcodeTable[i]);
  }
  // These codes have no row, so the search must end with null instead of a neighbouring row.
  for (uint16_t undefined : {0x000, 0x0ff, 0x102, 0x1b6, 0x201, 0x261, 0x321,
                             0x804, 0x848, 0x851, 0xffff})
    EXPECT_EQ(FindOpcodeInfo(undefined), nullptr) << undefined;
}

// Every assignment that keeps its value has a popping twin 0x60 higher.
TEST(OpcodeTable, AssignmentsHavePopForms) {
  int kept = 0;
  for (const auto& row : kOpcodeTable) {
    bool keep = (row.code >= 0x1b0 && row.code <= 0x200) ||
                (row.code >= 0x270 && row.code <= 0x2c0);
    if (!keep) continue;
    ++kept;
    // For example, 0x1b0 pairs with 0x210 and 0x2c0 with 0x320.
    const OpcodeInfo* pop = FindOpcodeInfo(row.code + kPopFormDelta);
    ASSERT_NE(pop, nullptr) << row.mnemonic;
    EXPECT_EQ(pop->operand, OperandKind::kVariable);
    EXPECT_EQ(std::string(row.mnemonic) + ".pop", pop->mnemonic);
  }
  // Without this count the loop would also pass if the ranges matched no rows.
  EXPECT_EQ(kept, 21 + 18);
}

TEST(OperandLength, Table) {
  struct Row {
    const char* name;
    OperandKind kind;
    std::vector<uint8_t> bytes;
    ptrdiff_t expect;
  };
  // The length covers only the operand, so the fifth byte of "int" is ignored; -1 means the bytes
  // do not suffice. A string is a 2-byte count plus that many bytes, 2 + 3 = 5 with the NUL
  // counted, and a switch has 4 bytes per case, 2 + 2 * 4 = 10.
  const Row rows[] = {
      {"none", OperandKind::kNone, {}, 0},
      {"int", OperandKind::kInt32, {1, 2, 3, 4, 9}, 4},
      {"int short", OperandKind::kInt32, {1, 2, 3}, -1},
      {"variable", OperandKind::kVariable, std::vector<uint8_t>(8), 8},
      {"variable short", OperandKind::kVariable, std::vector<uint8_t>(7), -1},
      {"call", OperandKind::kCall, std::vector<uint8_t>(10), 10},
      {"builtin", OperandKind::kBuiltin, std::vector<uint8_t>(6), 6},
      {"line", OperandKind::kLine, {5, 0}, 2},
      {"string", OperandKind::kString, {3, 0, 'a', 'b', 0}, 5},
      {"string short", OperandKind::kString, {4, 0, 'a', 'b', 0}, -1},
      {"string negative", OperandKind::kString, {0xff, 0xff, 0}, -1},
      {"string no count", OperandKind::kString, {3}, -1},
      {"types", OperandKind::kTypeList, {2, 0, 0, 1}, 4},
      {"switch", OperandKind::kSwitch, {2, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 10},
      {"switch short", OperandKind::kSwitch, {2, 0, 0, 0, 0, 0, 0, 0, 0}, -1},
      {"switch empty", OperandKind::kSwitch, {0, 0}, 2},
  };
  for (const Row& r : rows)
    EXPECT_EQ(OperandLength(r.kind, r.bytes), r.expect) << r.name;
}

TEST(VarFlags, FieldsRoundTrip) {
  uint16_t f = varflags::Make(/*type=*/2, /*scope=*/3, /*index_count=*/3,
                              varflags::kPostDecrement, varflags::kBitNot);
  EXPECT_EQ(varflags::Type(f), 2);
  EXPECT_EQ(varflags::Scope(f), 3);
  EXPECT_EQ(varflags::IndexCount(f), 3);
  EXPECT_EQ(varflags::Step(f), varflags::kPostDecrement);
  EXPECT_EQ(varflags::Unary(f), varflags::kBitNot);
  // Pins the actual bits, since Make and the readers could agree with each other on a wrong
  // layout.
  EXPECT_EQ(varflags::Make(1, 1), 0x0120);
}

}  // namespace
}  // namespace engine
