// kvoasm asm SOURCE.txt OUT.kvo | kvoasm disasm IN.kvo [OUT.txt]
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/vm/command_index.h"
#include "tools/kvoasm/kvoasm.h"

namespace {

// Binary mode keeps line ends and every other byte as they are, which object files need.
bool ReadAll(const char* path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// The flush pushes buffered data out before the state is tested, so a full disk is reported here
// and not lost in the destructor.
bool WriteAll(const char* path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  out.flush();
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  std::string input;
  // Output is required for asm but optional for disasm. Bad usage exits with 2, failures during
  // the work with 1.
  if ((mode != "asm" || argc != 4) && (mode != "disasm" || (argc != 3 && argc != 4))) {
    std::fprintf(stderr, "usage: kvoasm asm SOURCE OUT.kvo\n       kvoasm disasm IN.kvo [OUT]\n");
    return 2;
  }
  if (!ReadAll(argv[2], &input)) {
    std::fprintf(stderr, "kvoasm: cannot read %s\n", argv[2]);
    return 1;
  }
  if (mode == "asm") {
    // Scripts name built-in commands by their script names.
    kvoasm::Options options;
    options.builtin_id = engine::FindCommandIdByName;
    kvoasm::Result r = kvoasm::Assemble(input, options);
    // The error text already starts with the line number, so putting the path in front makes it a
    // complete location.
    if (!r.ok()) {
      std::fprintf(stderr, "%s: %s\n", argv[2], r.error.c_str());
      return 1;
    }
    // The output is opened only after assembly has succeeded, so a source error leaves an existing
    // file untouched.
    if (!WriteAll(argv[3], r.bytes.data(), r.bytes.size())) {
      std::fprintf(stderr, "kvoasm: cannot write %s\n", argv[3]);
      return 1;
    }
    return 0;
  }
  std::string text = kvoasm::Disassemble(
      std::span(reinterpret_cast<const uint8_t*>(input.data()), input.size()));
  if (argc == 4) {
    if (!WriteAll(argv[3], text.data(), text.size())) {
      std::fprintf(stderr, "kvoasm: cannot write %s\n", argv[3]);
      return 1;
    }
  } else {
    // Written by size, not as a C string.
    std::fwrite(text.data(), 1, text.size(), stdout);
  }
  return 0;
}
