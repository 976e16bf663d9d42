// The extra settings: values only the scripts read, each stored as the
// index of the checked button of its radio group.
#include "engine/config/user_settings.h"
#include "shell/settings_controls.h"

namespace shell {

const TExtraGroup kExtraGroups[5] = {
    {"WindowColor", {1054, 1055, 1075, 1076, 1077, 1078, 1079, 1089}},
    {"KokkaWait", {1081, 1082}},
    {"SpkCont", {1090, 1091}},
    {"HSceneNormal", {1083, 1084, 1085}},
    {"HSceneYuri", {1086, 1087, 1088}},
};
const char* const kExtraBoxValues[2] = {"HOnseiMale", "HOnseiFemale"};
const int kExtraBoxIds[2] = {1004, 1005};

TExtraControls OpenExtraControls() {
    TExtraControls c;
    for (int g = 0; g < 5; ++g) {
        int value = engine::ReadRegistryOnlySetting(kExtraGroups[g].value);
        c.index[g] = value >= 0 && value < static_cast<int>(kExtraGroups[g].buttons.size()) ? value : 0;
    }
    for (int b = 0; b < 2; ++b) c.box[b] = engine::ReadRegistryOnlySetting(kExtraBoxValues[b]) != 0;
    return c;
}

void ConfirmExtraControls(const TExtraControls& c) {
    for (int g = 0; g < 5; ++g) engine::WriteRegistryOnlySetting(kExtraGroups[g].value, c.index[g]);
    for (int b = 0; b < 2; ++b) engine::WriteRegistryOnlySetting(kExtraBoxValues[b], c.box[b] ? 1 : 0);
}

}  // namespace shell
