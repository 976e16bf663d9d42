// The speed dialog and the system page: the three speed sliders, the
// skip-read box and the page's skip and quick-confirmation boxes.
#include <algorithm>
#include <cstdint>

#include "engine/config/registry.h"
#include "engine/config/settings.h"
#include "engine/config/user_settings.h"
#include "engine/vm/run_modes.h"
#include "shell/settings_controls.h"

namespace shell {

namespace {

// Takes 64 bits so that a large scaled speed is limited before it is narrowed to int.
int Clamp(int64_t value, int max) { return static_cast<int>(std::clamp<int64_t>(value, 0, max)); }

// Index 0 is the effect speed, 1 the moji speed and any other the auto speed. StoredSpeed and the
// speed array use the same order.
int DefaultSpeed(int index) {
    switch (index) {
    case 0: return engine::GetEffectSpeed();
    case 1: return engine::GetMojiSpeed();
    default: return engine::GetAutoSpeed();
    }
}

int StoredSpeed(int index) {
    switch (index) {
    case 0: return engine::UserSettings.effect_speed;
    case 1: return engine::UserSettings.moji_speed;
    default: return engine::UserSettings.auto_speed;
    }
}

}  // namespace

// Keeps the raw value beside the limited position: with a max of 1000, a value of 1500 gives
// position 1000 and value 1500, and 1500 is what OK stores unless the slider moves.
TSlider ShowOnSlider(int value, int max) { return {Clamp(value, max), value}; }

// Once moved, the slider's position becomes its value and the earlier raw value is gone.
void MoveSlider(TSlider& slider, int pos, int max) {
    slider.pos = Clamp(pos, max);
    slider.value = slider.pos;
}

// A default of zero or less becomes 1000, which prevents a division by zero and makes position and
// speed equal.
int SpeedScaleDefault(int definition_default) { return definition_default > 0 ? definition_default : 1000; }

// The position is the speed in thousandths of the default: speed 300 with default 600 shows at 300
// * 1000 / 600 = 500, and the default itself falls at 1000.
TSlider ShowScaledSpeed(int speed, int definition_default) {
    const int64_t d = SpeedScaleDefault(definition_default);
    return {Clamp(int64_t{speed} * 1000 / d, kSpeedSliderMax), speed};
}

// The reverse of ShowScaledSpeed: position 500 with default 600 gives 300. Both divisions cut the
// fraction, so a round trip can lose one: speed 100 with default 300 shows at 333 and comes back
// as 99.
void MoveScaledSpeed(TSlider& slider, int pos, int definition_default) {
    slider.pos = Clamp(pos, kSpeedSliderMax);
    const int64_t value = int64_t{slider.pos} * SpeedScaleDefault(definition_default) / 1000;
    // A large default can push the product past int, so it is capped before the cast.
    slider.value = static_cast<int>(std::min<int64_t>(value, INT32_MAX));
}

TSpeedControls OpenSpeedControls(bool page) {
    TSpeedControls c;
    c.page = page;
    for (int i = 0; i < 3; ++i)
        c.speed[i] = page ? ShowScaledSpeed(StoredSpeed(i), DefaultSpeed(i)) : ShowOnSlider(StoredSpeed(i), kSpeedSliderMax);
    c.has_skip_box = engine::GetCtrlKeyDef() != 0;
    c.skip_box = c.has_skip_box && engine::GetFastModeFlag() != 0;
    if (page) {
        c.keep_fast_skip = engine::ReadRegistryOnlySetting("KEEPFASTSKIP") != 0;
        // A quickload default of 2 takes away both boxes, the quicksave one included.
        c.has_quick_boxes = engine::GetQuickloadFailsafeDefault() != 2;
        if (c.has_quick_boxes) {
            c.quickload_box = engine::GetQuickloadFailsafe() != 0;
            c.quicksave_box = engine::GetQuicksaveFailsafe() != 0;
        }
    }
    return c;
}

void MoveSpeedSlider(TSpeedControls& c, int index, int pos) {
    if (index < 0 || index > 2) return;
    if (c.page) MoveScaledSpeed(c.speed[index], pos, DefaultSpeed(index));
    else MoveSlider(c.speed[index], pos, kSpeedSliderMax);
}

void ResetSpeedControls(TSpeedControls& c) {
    // On the page 1000 means "exactly the default" and is scaled back to it; the plain dialog has
    // no scale and takes the default speed itself.
    for (int i = 0; i < 3; ++i) MoveSpeedSlider(c, i, c.page ? 1000 : DefaultSpeed(i));
    // The box exists for any nonzero definition, but the reset ticks it for 1 alone.
    if (c.has_skip_box) c.skip_box = engine::GetCtrlKeyDef() == 1;
    if (c.page) {
        // Read again from the stored setting, so the reset takes back an unconfirmed change here
        // and does not go to a default.
        c.keep_fast_skip = engine::ReadRegistryOnlySetting("KEEPFASTSKIP") != 0;
        if (c.has_quick_boxes) {
            c.quickload_box = engine::GetQuickloadFailsafeDefault() != 0;
            c.quicksave_box = engine::GetQuicksaveFailsafeDefault() != 0;
        }
    }
}

void ConfirmSpeedControls(const TSpeedControls& c) {
    engine::SetEffectSpeed(c.speed[0].value);
    engine::SetMojiSpeed(c.speed[1].value);
    engine::SetAutoSpeed(c.speed[2].value);
    // With no box to show, the stored flag is left alone, not cleared.
    if (c.has_skip_box) engine::SetFastModeFlag(c.skip_box ? 1 : 0);
    if (!c.page) return;
    engine::WriteRegistryOnlySetting("KEEPFASTSKIP", c.keep_fast_skip ? 1 : 0);
    if (c.has_quick_boxes) {
        engine::WriteRegInt(engine::GetRegGlobalKey(), engine::GetRegLocalKey(), "QuickloadFailsafe",
                            c.quickload_box ? 1 : 0);
        engine::WriteRegInt(engine::GetRegGlobalKey(), engine::GetRegLocalKey(), "QuicksaveFailsafe",
                            c.quicksave_box ? 1 : 0);
    }
}

}  // namespace shell
