// Cursor and icon files (.cur, .ico) as the cursor commands load them: a
// decoded image always has its stated size, within the limits the reader
// allows, and every pixel of it; the sized read gives exactly the size asked.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/cursor_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto img = platform::DecodeCursorFile(std::span<const uint8_t>(data, size));
    if (!img) return 0;
    if (img->width < 1 || img->width > 256 || img->height < 1 || img->height > 256 ||
        img->argb.size() != static_cast<size_t>(img->width) * img->height)
        std::abort();
    // The sized read, as the script cursor and the class cursor use it: the
    // asked size, whichever entry it came from.
    auto sized = platform::DecodeCursorFile(std::span<const uint8_t>(data, size), 32, 32);
    if (sized && (sized->width != 32 || sized->height != 32 || sized->argb.size() != 32u * 32u)) std::abort();
    return 0;
}
