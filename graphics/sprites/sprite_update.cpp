// The timed state of a sprite, advanced once per composed frame.
#include "graphics/sprites/sprite.h"

namespace graphics {

void StepSpriteMove(TSprite*) {}

void UpdateSprite(TSprite* s) { s->updated = 0; }

}  // namespace graphics
