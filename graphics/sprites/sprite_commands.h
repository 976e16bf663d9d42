// The sprite commands and their families.
#pragma once

namespace graphics {

// Every sprite command (creation, stacking, paste, release, queries, moves,
// tables, waits, rotation, scaling, cross-fades); once at start-up.
void RegisterSpriteCommands();

void RegisterSpriteCreateCommands();
void RegisterSpriteListCommands();
void RegisterSpritePasteCommand();
void RegisterSpriteMoveCommands();
void RegisterSpriteTableCommands();
void RegisterSpriteTransformCommands();

}  // namespace graphics
