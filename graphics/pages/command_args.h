// Argument reading for the page commands: argument k of n (1 = top of the
// stack), with a default when the call passed fewer, so a short call never
// reads below its own arguments.
#pragma once

#include <cstdint>
#include <string>

#include "engine/library/args.h"
#include "engine/vm/thread.h"
#include "graphics/pages/page.h"

namespace graphics {

struct TCommandArgs {
    int32_t count = 0;

    bool Has(int k) const { return k >= 1 && k <= count; }
    int32_t Int(int k, int32_t fallback = 0) const { return Has(k) ? engine::library::ArgInt(k) : fallback; }
    float Float(int k, float fallback = 0.0f) const { return Has(k) ? engine::library::ArgFloat(k) : fallback; }
    std::string Text(int k) const { return Has(k) ? std::string(engine::library::ArgText(k)) : std::string(); }
    // A page handle; null for anything that is not a live page.
    TPage* Page(int k) const {
        if (!Has(k) || engine::library::Arg(k).type != engine::kTypeInt) return nullptr;
        return PageFromHandle(static_cast<uint32_t>(engine::library::ArgInt(k)));
    }
    uint32_t Handle(int k) const { return static_cast<uint32_t>(Int(k)); }
    // The first 256 values of an int array of at least 256 elements (the
    // innermost dimension), or false.
    bool Table(int k, int32_t out[256]) const;
    // The same clamped to 0..255.
    bool ByteTable(int k, uint8_t out[256]) const;
};

// Pushes the command's one result; every handler ends with it.
inline int Result(int32_t value) {
    engine::PushInt(value);
    return 0;
}
inline int32_t HandleResult(const TPage* page) { return static_cast<int32_t>(PageHandle(page)); }

// A channel value clamped to 0..255.
inline int ClampByte(int64_t v) { return v < 0 ? 0 : v > 255 ? 255 : static_cast<int>(v); }

}  // namespace graphics
