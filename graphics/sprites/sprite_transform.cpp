// The transform's half of a sprite update: smooth cross-fades, rotation,
// the scale tables and the work page the transformed picture is drawn into.
#include "graphics/sprites/sprite_anim.h"

namespace graphics {

void StepSmoothAnimation(TSprite*) {}
void StepSpriteRotation(TSprite*) {}
void StepSpriteScaleX(TSprite*) {}
void StepSpriteScaleY(TSprite*) {}
void RebuildSpriteWork(TSprite*) {}

}  // namespace graphics
