// The sprite commands that are not timed, and their families.
#pragma once

namespace graphics {

// Every sprite command (creation, stacking, paste, release, queries); once
// at start-up.
void RegisterSpriteCommands();

void RegisterSpriteCreateCommands();
void RegisterSpriteListCommands();
void RegisterSpritePasteCommand();

}  // namespace graphics
