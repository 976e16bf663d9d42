/*
 * Turns the bytes of a script object into assembler text. Disassemble checks that the header,
 * function table and code block fit the file, and falls back to raw byte lines when they don't.
 * Otherwise it copies the code, descrambles it if the magic asks for that, and hands it to a
 * Disassembler, which walks the code twice: on construction to learn where instructions start and
 * jumps land, and in Text() to write lines. The entry and function rows register their own targets
 * between the two walks, so Text() must come last.
 */
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>

#include "engine/files/descramble.h"
#include "engine/vm/objectfile.h"
#include "engine/vm/opcodes.h"
#include "platform/sjis.h"
#include "tools/kvoasm/kvoasm.h"
#include "tools/kvoasm/syntax.h"

namespace kvoasm {

namespace {

using Bytes = std::span<const uint8_t>;

// Little-endian and without a bounds check: the caller must know that at + 1 is inside the span.
uint16_t U16(Bytes b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }
uint32_t U32(Bytes b, size_t at) { return U16(b, at) | static_cast<uint32_t>(U16(b, at + 2)) << 16; }

// The result is cut at 63 characters, so use this only for short pieces such as one number or one
// label, never for script text.
std::string Format(const char* format, auto... args) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, args...);
  return buf;
}

void ByteLines(std::string& out, const char* directive, Bytes b) {
  for (size_t i = 0; i < b.size(); i += 16) {
    out += directive;
    for (size_t j = i; j < b.size() && j < i + 16; ++j) out += Format(" 0x%02x", b[j]);
    out += '\n';
  }
}

// A quoted string whose assembly gives back exactly these bytes.
std::string Quote(Bytes bytes) {
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    size_t len = platform::CharLength(text, i);
    std::string_view ch = text.substr(i, len);
    unsigned char c = static_cast<unsigned char>(ch[0]);
    if (len == 1 && c < 0x80) {
      switch (c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\0': out += "\\0"; break;
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        default:
          if (c < 0x20 || c == 0x7f) out += Format("\\x%02x", c);
          else out += static_cast<char>(c);
      }
    } else {
      // A character is written as UTF-8 only if converting it back gives the same bytes. CP932 has
      // several codes for some characters, and those that would come back as a different code are
      // kept as \x escapes.
      auto utf8 = platform::Cp932ToUtf8Strict(ch);
      auto back = utf8 ? platform::Utf8ToCp932Strict(*utf8) : std::nullopt;
      if (back && *back == ch) {
        out += *utf8;
      } else {
        for (char b : ch) out += Format("\\x%02x", static_cast<unsigned char>(b));
      }
    }
    i += len;
  }
  return out + "\"";
}

// The five masks cover all sixteen bits, so no set bit is lost. For example 0x0921 splits into
// 0x0100, 0x0020, 0x0800 and 0x0001 and gives "float|global|idx1|preinc". A nonzero field without
// a name, as in 0x0600, turns the whole value into a hex number.
std::string FlagsText(uint16_t flags) {
  std::string out;
  for (uint16_t mask : {0x0700, 0x00e0, 0xf800, 0x0007, 0x0018}) {
    uint16_t v = flags & mask;
    const char* name = nullptr;
    for (const FlagName& f : kFlagNames)
      if (f.mask == mask && f.value == v) name = f.name;
    if (!name) {
      if (v == 0) continue;  // fields that default to nothing
      return Format("0x%04x", flags);
    }
    if (!out.empty()) out += '|';
    out += name;
  }
  return out;
}

// Nine significant digits are enough to restore any finite float. The check compares bits rather
// than values, so negative zero keeps its sign. The text must contain a point or an exponent: 2 is
// written "2.0". Infinities and NaNs go out as raw bits, which also keeps a NaN's payload.
std::string FloatText(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  if (std::isfinite(f)) {
    std::string text = Format("%.9g", static_cast<double>(f));
    float back = std::strtof(text.c_str(), nullptr);
    uint32_t back_bits;
    std::memcpy(&back_bits, &back, 4);
    if (back_bits == bits && text.find_first_of(".e") != std::string::npos) return text;
    if (back_bits == bits) return text + ".0";
  }
  return Format("bits:0x%08x", bits);
}

// Holds only a view of the code, so the buffer must outlive this object.
class Disassembler {
 public:
  explicit Disassembler(Bytes code) : code_(code) { Walk(false); }

  // Gives a name only to offsets where the first walk saw an instruction start, or to the end of
  // the code. The empty string tells the caller to write a number instead, since no label line
  // could be placed there.
  std::string Label(int64_t target) const {
    if (target >= 0 && starts_.count(static_cast<size_t>(target)))
      return Format("L%04x", static_cast<unsigned>(target));
    return "";
  }

  // Call before Text(); a label registered later would be used without being defined.
  void AddTarget(int64_t t) { targets_.insert(t); }

  std::string Text() {
    out_.clear();
    Walk(true);
    return out_;
  }

 private:
  // Offsets count from the end of their own operand. A jump at 0x10 has its operand at 0x12 to
  // 0x15, so a value of 10 leads to 0x16 + 10 = 0x20, written L0020.
  std::string OffsetText(size_t operand_end, int32_t rel) {
    int64_t target = static_cast<int64_t>(operand_end) + rel;
    std::string label = Label(target);
    return label.empty() ? std::to_string(rel) : label;
  }

  // One pass over the code: the first finds instruction starts and jump
  // targets, the second writes the text.
  void Walk(bool emit) {
    size_t pos = 0;
    while (pos < code_.size()) {
      if (!emit) starts_.insert(pos);
      if (emit && targets_.count(static_cast<int64_t>(pos)))
        out_ += Format("L%04x:\n", static_cast<unsigned>(pos));
      // A single byte left over cannot hold an opcode. Returning here in the first walk also
      // leaves the end of the code out of starts_, so no label is promised that the second walk
      // wouldn't write.
      if (code_.size() - pos < 2) {
        if (emit) ByteLines(out_, "    .byte", code_.subspan(pos));
        return;
      }
      uint16_t op = U16(code_, pos);
      const engine::OpcodeInfo* info = engine::FindOpcodeInfo(op);
      ptrdiff_t len = info ? engine::OperandLength(info->operand, code_.subspan(pos + 2)) : 0;
      // An unknown opcode is kept as a raw word and the walk resumes two bytes on. Both walks take
      // the same steps, so the recorded starts match the emitted lines.
      if (!info || len < 0) {
        if (emit) out_ += Format("    .u16 0x%04x\n", op);
        if (info) {  // operand cut off by the end of the code
          if (emit) ByteLines(out_, "    .byte", code_.subspan(pos + 2));
          return;
        }
        pos += 2;
        continue;
      }
      Bytes a = code_.subspan(pos + 2, static_cast<size_t>(len));
      size_t end = pos + 2 + static_cast<size_t>(len);
      if (emit) Instruction(*info, a, pos + 2);
      else CollectTargets(*info, a, pos + 2);
      pos = end;
    }
    // A jump may land just past the last instruction, so the end counts as a start and gets its
    // label after the loop.
    if (!emit) starts_.insert(code_.size());
    if (emit && targets_.count(static_cast<int64_t>(code_.size())))
      out_ += Format("L%04x:\n", static_cast<unsigned>(code_.size()));
  }

  // Must compute targets exactly as Instruction() does through OffsetText(), or labels would be
  // used but not defined. Targets inside an instruction or outside the code do no harm here, as
  // the second walk looks up only the positions it visits.
  void CollectTargets(const engine::OpcodeInfo& info, Bytes a, size_t at) {
    if (info.operand == engine::OperandKind::kOffset)
      targets_.insert(static_cast<int64_t>(at + 4) + static_cast<int32_t>(U32(a, 0)));
    if (info.operand == engine::OperandKind::kSwitch)
      for (size_t i = 0; 2 + 4 * i < a.size(); ++i)
        targets_.insert(static_cast<int64_t>(at + 2 + 4 * (i + 1)) +
                        static_cast<int32_t>(U32(a, 2 + 4 * i)));
  }

  void Instruction(const engine::OpcodeInfo& info, Bytes a, size_t at) {
    using K = engine::OperandKind;
    std::string line = std::string("    ") + info.mnemonic;
    switch (info.operand) {
      case K::kNone: break;
      case K::kInt32: line += " " + std::to_string(static_cast<int32_t>(U32(a, 0))); break;
      case K::kFloat32: line += " " + FloatText(U32(a, 0)); break;
      case K::kString: {
        Bytes text = a.subspan(2);
        // The final NUL is implied by the text form and dropped; "nonul" marks a string that lacks
        // it. Only one NUL is removed, so earlier ones appear as \0.
        bool nul = !text.empty() && text.back() == 0;
        line += " " + Quote(nul ? text.first(text.size() - 1) : text);
        if (!nul) line += " nonul";
        break;
      }
      case K::kVariable:
        line += " " + FlagsText(U16(a, 0)) + Format(" 0x%08x %d", U32(a, 2),
                                                     static_cast<int16_t>(U16(a, 6)));
        break;
      case K::kCall:
        // The text order differs from the byte order: the argument count at byte 8 comes before
        // the optional value at byte 4, which is left out when zero.
        line += Format(" 0x%08x %d", U32(a, 0), static_cast<int16_t>(U16(a, 8)));
        if (U32(a, 4)) line += Format(" 0x%08x", U32(a, 4));
        break;
      case K::kBuiltin:
        line += Format(" 0x%08x %d", U32(a, 0), static_cast<int16_t>(U16(a, 4)));
        break;
      case K::kTypeList:
        for (size_t i = 2; i < a.size(); ++i) line += " " + std::to_string(a[i]);
        break;
      case K::kOffset: line += " " + OffsetText(at + 4, static_cast<int32_t>(U32(a, 0))); break;
      case K::kLine: line += " " + std::to_string(static_cast<int16_t>(U16(a, 0))); break;
      case K::kSwitch:
        for (size_t i = 0; 2 + 4 * i < a.size(); ++i)
          line += " " + OffsetText(at + 2 + 4 * (i + 1), static_cast<int32_t>(U32(a, 2 + 4 * i)));
        break;
    }
    out_ += line + "\n";
  }

  Bytes code_;
  std::set<size_t> starts_;
  std::set<int64_t> targets_;
  std::string out_;
};

std::string RawFile(Bytes file) {
  std::string out = ".rawfile\n";
  ByteLines(out, ".byte", file);
  return out;
}

}  // namespace

std::string Disassemble(Bytes file) {
  if (file.size() < engine::kObjectHeaderSize) return RawFile(file);
  int32_t count = static_cast<int32_t>(U32(file, 24));
  // Dividing the space left by the row size, rather than multiplying the count, keeps a huge count
  // from overflowing the check.
  if (count < 0 || (file.size() - engine::kObjectHeaderSize) / 8 < static_cast<size_t>(count))
    return RawFile(file);
  size_t table_end = engine::kObjectHeaderSize + 8 * static_cast<size_t>(count);
  if (file.size() - table_end < 4) return RawFile(file);
  uint32_t code_size = U32(file, table_end);
  if (code_size > file.size() - table_end - 4) return RawFile(file);

  std::string out;
  bool scrambled = std::memcmp(file.data(), engine::kScrambledObjectMagic, 16) == 0;
  if (std::memcmp(file.data(), engine::kPlainObjectMagic, 16) == 0) {
    out += ".magic plain\n";
  } else if (scrambled) {
    out += ".magic scrambled\n";
  } else {
    out += ".magic bytes";
    for (size_t i = 0; i < 16; ++i) out += Format(" 0x%02x", file[i]);
    out += '\n';
  }
  // Descrambling works in place, so it needs a copy; the input is read-only.
  std::vector<uint8_t> code(file.begin() + table_end + 4, file.begin() + table_end + 4 + code_size);
  if (scrambled) engine::DescrambleScriptCode(code.data(), code.size());
  Disassembler d(code);

  // Using a label also registers it as a target, so that Text() writes its definition even if no
  // jump leads there.
  auto target_text = [&](uint32_t offset, bool as_signed) {
    std::string label = d.Label(offset);
    if (!label.empty()) {
      d.AddTarget(offset);
      return label;
    }
    return as_signed ? std::to_string(static_cast<int32_t>(offset)) : Format("0x%08x", offset);
  };
  int32_t entry = static_cast<int32_t>(U32(file, 16));
  out += ".entry " + (entry == -1 ? std::string("-1") : target_text(static_cast<uint32_t>(entry), true)) + "\n";
  out += Format(".lines %u\n", U32(file, 20));
  for (int32_t i = 0; i < count; ++i) {
    size_t row = engine::kObjectHeaderSize + 8 * static_cast<size_t>(i);
    out += Format(".func 0x%08x ", U32(file, row)) + target_text(U32(file, row + 4), false) + "\n";
  }
  // Has to follow the entry and function rows, whose targets are now all registered.
  out += d.Text();
  Bytes tail = file.subspan(table_end + 4 + code_size);
  if (!tail.empty()) ByteLines(out, ".tail", tail);
  return out;
}

}  // namespace kvoasm
