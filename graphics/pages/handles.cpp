/*
 * Creates the one counter on first call, so even static initialisers can use it.
 */
#include "graphics/pages/handles.h"

namespace graphics {

engine::THandleCounter& GraphicsHandles() {
    static engine::THandleCounter counter;
    return counter;
}

}  // namespace graphics
