// Script handles for graphics objects: one counter that pages and sprites
// share, so a page id is never a sprite id (several commands accept either).
#pragma once

#include <cstdint>

#include "engine/system/handles.h"

namespace graphics {

engine::THandleCounter& GraphicsHandles();

struct TGraphicsHandles {
    static engine::THandleCounter& Counter() { return GraphicsHandles(); }
};

// Every graphics kind's table draws from GraphicsHandles.
template <class T>
using HandleTable = engine::HandleTable<T, TGraphicsHandles>;

inline uint32_t AcquireGraphicsHandle() { return engine::AcquireHandle(GraphicsHandles()); }
inline void ReleaseGraphicsHandle(uint32_t id) { engine::ReleaseHandle(GraphicsHandles(), id); }

}  // namespace graphics
