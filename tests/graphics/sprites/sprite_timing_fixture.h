// The sprite commands on a fake engine clock that starts just below the
// 32-bit wrap, so every timed case also runs across it.
#pragma once

#include "engine/vm/builtin.h"
#include "engine/vm/vm_clock.h"
#include "graphics/sprites/sprite_anim.h"
#include "tests/graphics/sprites/sprite_fixture.h"

namespace spritetest {

constexpr uint32_t kSpriteMove = 0xe119d5ba, kSpriteMoveWait = 0x40258a56, kSpriteGetPosX = 0x6b4a7873,
                   kSpriteGetPosY = 0xf6459905, kIsSpriteMove = 0x68ef2987, kAnimateDefine = 0xc29b30e3,
                   kAnimateDefineSync = 0x52819912, kAnimateAdd = 0xdfdba8e4, kAnimateWait = 0x103edac0,
                   kAlfaDefine = 0xf80bc9b6, kAlfaDefineSync = 0xa30a7d75, kAlfaSet = 0xff7c52e6,
                   kTlSet = 0xedca8992, kAlfaWait = 0xd7771b72;

inline uint32_t& FakeClock() {
    static uint32_t now = 0;
    return now;
}

class SpriteTimingTest : public SpriteTest {
public:
    // 300 ms before the clock wraps.
    static constexpr uint32_t kBase = 0xFFFFFFFFu - 299;

    void SetUp() override {
        SpriteTest::SetUp();
        engine::VmClock = {};
        FakeClock() = kBase;
        engine::SetVmTimeSource([] { return FakeClock(); });
        engine::LatchVmTick();
    }
    void TearDown() override {
        engine::SetVmTimeSource(nullptr);
        engine::VmClock = {};
        SpriteTest::TearDown();
    }
    // The clock at kBase + ms (a new pass).
    static void At(int64_t ms) {
        FakeClock() = kBase + static_cast<uint32_t>(ms);
        engine::LatchVmTick();
    }
    // A waiting command run once on the current thread: 1 while it waits
    // (nothing pushed), else 0 with its result popped.
    static int RunWait(uint32_t id, int32_t handle) {
        engine::PushInt(handle);
        const int32_t sp = engine::CurrentFrame()->sp;
        const int again = engine::FindBuiltin(id)->handler(1, 0);
        if (!again) {
            EXPECT_EQ(engine::CurrentFrame()->sp, sp + 1);
            engine::PopValue();
        }
        engine::PopValue();
        return again;
    }
};

}  // namespace spritetest
