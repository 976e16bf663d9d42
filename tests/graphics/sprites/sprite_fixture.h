// The sprite commands through CallBuiltin, on the page commands' fixture
// (1 x 1 dirty cells, so a grid records exactly the pixels marked), with a
// front page of its own and the sprite list read back head first.
#pragma once

#include <vector>

#include "graphics/screen/present.h"
#include "graphics/sprites/sprite.h"
#include "graphics/sprites/sprite_commands.h"
#include "tests/graphics/page_command_fixture.h"

namespace spritetest {

using graphics::TPage;
using graphics::TRect;
using graphics::TSprite;

constexpr uint32_t kSpriteCreate = 0xef4581dc, kSpriteCreateModify = 0xf6a05538, kSpriteCreateFile = 0xc2c3c4f4,
                   kSpriteCreateFileModify = 0xcd71fe7a, kSpriteClip = 0x7b0e970d, kSpritePaste = 0x4ab0caef,
                   kSpriteRelease = 0x58b31737, kSpriteAutoRelease = 0x8838fd56, kSpritePush = 0x721fa5b7,
                   kSpritePop = 0x63c341b1, kPriorityLow = 0x69073588, kPriorityHigh = 0x4a02d664,
                   kPriorityLowSingle = 0x7bffc5b1, kPriorityHighSingle = 0x5548ef5e, kIsSprite = 0xdcc706ef,
                   kSpriteGetPage = 0x265e07d7, kSpriteLenX = 0x63f660a2, kSpriteLenY = 0xfef981d4;

class SpriteTest : public pagetest::PageCommandTest {
public:
    TPage* front = nullptr;

    void SetUp() override {
        PageCommandTest::SetUp();
        graphics::RegisterSpriteCommands();
        front = graphics::CreatePage24(64, 48, 1);
        graphics::SetFrontPage(front);
        graphics::CreateFrontPageGrid(1);
    }

    static engine::TScriptValue Sp(const TSprite* s) { return I(s ? static_cast<int32_t>(s->id) : 0); }
    static TSprite* Sprite(int32_t id) { return graphics::SpriteFromHandle(static_cast<uint32_t>(id)); }
    // The sprite list head (top) first.
    static std::vector<TSprite*> Order() {
        std::vector<TSprite*> out;
        for (TSprite* s = graphics::SpriteList; s; s = s->next) out.push_back(s);
        return out;
    }
    // A sprite of the whole page on the front page.
    TSprite* Make(TPage* page) { return Sprite(Call(kSpriteCreate, {P(page)})); }
};

}  // namespace spritetest
