// The game's registry values: reg_set_int, reg_set_str, reg_get_int,
// reg_get_str, all text under the game's key.
#include <string>

#include "engine/config/registry.h"
#include "engine/config/settings.h"
#include "engine/library/args.h"
#include "engine/library/general.h"
#include "engine/vm/builtin.h"
#include "platform/sjis.h"

namespace engine {

namespace {

using library::Arg;
using library::ArgInt;
using library::ArgText;

// The display re-reads and re-applies the fit mode when a script writes it.
void RefitWhenNamed(const std::string& name) {
    if (platform::CompareNoCase(name, "FullScreenFit") == 0) SetFullScreenFit(-1);
}

int RegSetInt(int32_t, int) {
    std::string name(ArgText(1));
    WriteRegInt(GetRegGlobalKey(), GetRegLocalKey(), name.c_str(), ArgInt(2));
    RefitWhenNamed(name);
    PushInt(0);
    return 0;
}

int RegSetStr(int32_t, int) {
    std::string name(ArgText(1)), text(ArgText(2));
    WriteRegString(GetRegGlobalKey(), GetRegLocalKey(), name.c_str(), text.c_str());
    RefitWhenNamed(name);
    PushInt(0);
    return 0;
}

int RegGetInt(int32_t argc, int) {
    std::string name(ArgText(1));
    const int fallback = argc >= 2 ? ArgInt(2) : 0;
    PushInt(ReadRegInt(GetRegGlobalKey(), GetRegLocalKey(), name.c_str(), fallback));
    return 0;
}

int RegGetStr(int32_t argc, int) {
    std::string name(ArgText(1));
    std::string fallback(argc >= 2 ? ArgText(2) : std::string_view());
    // Stored texts of 512 bytes or more read as missing, so this holds any.
    char text[512];
    bool found = ReadRegString(GetRegGlobalKey(), GetRegLocalKey(), name.c_str(), "", text, sizeof text) == 0;
    PushString(found ? std::string_view(text) : std::string_view(fallback));
    return 0;
}

const TBuiltinRow kRows[] = {
    {0x9a1aceca, "reg_set_int", TBuiltinKind::kOrdinary, RegSetInt},
    {0xedb64309, "reg_set_str", TBuiltinKind::kOrdinary, RegSetStr},
    {0x80177286, "reg_get_int", TBuiltinKind::kOrdinary, RegGetInt},
    {0xa2e45c9c, "reg_get_str", TBuiltinKind::kOrdinary, RegGetStr},
};

}  // namespace

void RegisterRegistryCommands() { RegisterBuiltinRows(kRows); }

}  // namespace engine
