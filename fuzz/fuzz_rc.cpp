// Fuzz target: the engine picture formats. The first byte picks the way in:
// bit 1 set, the rest is a whole .rct (bit 0 set) or .rc8 file, written to
// the game folder beside a fixed base picture and loaded by name through
// LoadImage (header, scrambling, the run decoder, the difference step over
// the base, the image cache); bit 1 clear, the raw run decoder, with the
// next two bytes the width, the one after the height and the rest the stream.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/files/archive.h"
#include "fuzz/support/fuzz_folder.h"
#include "graphics/images/image_cache.h"
#include "graphics/images/picture_lookup.h"
#include "graphics/images/rc_decode.h"
#include "graphics/images/rc_picture.h"
#include "graphics/pages/page.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "tools/rctenc/rctenc.h"

namespace {

void SetUpOnce() {
    if (!platform::Init(platform::BackendKind::Headless)) std::abort();
    const std::string& folder = fuzzsupport::ScratchFolder();
    std::vector<uint8_t> pixels(8 * 6 * 3);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 29 + 7);
    const std::vector<uint8_t> base = rctenc::EncodeRct(pixels, 8, 6, rctenc::RctKind::Plain);
    fuzzsupport::WriteScratchFile(folder + "/base.rct", base.data(), base.size());
    engine::SetArchiveBaseDirOnDisk(folder);
    graphics::SetImageKey("k");
    graphics::SetImageCacheBudget(1 << 20);
}

void LoadFile(const uint8_t* data, size_t size, bool rct) {
    const std::string name = rct ? "f.rct" : "f.rc8";
    fuzzsupport::WriteScratchFile(fuzzsupport::ScratchFolder() + "/" + name, data, size);
    // Every box of the load (a missing base, a script error) is answered
    // Retry, which goes on with the picture as it is.
    platform::headless::Reset();
    for (int i = 0; i < 8; ++i) platform::headless::ExpectBox({"", "", -1, platform::IDRETRY});
    graphics::ForgetImageFileQuery();
    graphics::FreePage(graphics::LoadImage(name.c_str()), 1);
    graphics::ClearImageCache();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool once = (SetUpOnce(), true);
    (void)once;
    if (size < 1) return 0;
    if (data[0] & 2) {
        LoadFile(data + 1, size - 1, data[0] & 1);
        return 0;
    }
    std::span<const uint8_t> input(data, size);
    graphics::ParseRcHeader(input);
    if (size < 4) return 0;
    const bool rct = data[0] & 1;
    const int width = 1 + ((data[1] | (data[2] << 8)) % 700);
    const int height = 1 + (data[3] % 64);
    std::span<const uint8_t> stream = input.subspan(4);
    std::vector<uint8_t> out(static_cast<size_t>(width) * height * (rct ? 3 : 1));
    if (rct) graphics::DecodeRctData(stream, width, height, out);
    else graphics::DecodeRc8Data(stream, width, height, out);
    return 0;
}
