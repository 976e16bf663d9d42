// Names shared by the assembler and the disassembler.
#pragma once

#include <cstdint>

namespace kvoasm {

struct FlagName {
  const char* name;
  uint16_t mask;
  uint16_t value;
};

// Variable-operand flag names; each field's names are listed together.
inline constexpr FlagName kFlagNames[] = {
    {"int", 0x0700, 0x0000},      {"float", 0x0700, 0x0100},   {"str", 0x0700, 0x0200},
    {"intarr", 0x0700, 0x0300},   {"floatarr", 0x0700, 0x0400}, {"strarr", 0x0700, 0x0500},
    {"persist", 0x00e0, 0x0000},  {"global", 0x00e0, 0x0020},  {"thread", 0x00e0, 0x0040},
    {"frame", 0x00e0, 0x0060},    {"idx1", 0xf800, 0x0800},    {"idx2", 0xf800, 0x1000},
    {"idx3", 0xf800, 0x1800},     {"preinc", 0x0007, 0x0001},  {"predec", 0x0007, 0x0002},
    {"postinc", 0x0007, 0x0003},  {"postdec", 0x0007, 0x0004}, {"neg", 0x0018, 0x0008},
    {"lnot", 0x0018, 0x0010},     {"bnot", 0x0018, 0x0018},
};

}  // namespace kvoasm
