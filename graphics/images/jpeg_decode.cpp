#include "graphics/images/jpeg_decode.h"

#include <jpeglib.h>
#include <jerror.h>

#include <csetjmp>
#include <vector>

#include "graphics/images/picture_data.h"

namespace graphics {

namespace {

// Progressive files can ask for any number of scans; more than this many is
// treated as corrupt rather than decoded for minutes.
constexpr int kMaxScans = 500;
// Colour rows come out blue-green-red from the library itself where it can
// (libjpeg-turbo's extended colour spaces); else they are swapped per row.
#ifdef JCS_EXTENSIONS
constexpr J_COLOR_SPACE kColourOutput = JCS_EXT_BGR;
#else
constexpr J_COLOR_SPACE kColourOutput = JCS_RGB;
#endif

// Upper bound for the library's working memory (coefficient buffers of
// progressive and multi-scan files).
constexpr long kMaxLibraryMemory = 512L << 20;

struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    bool endedEarly;
};

[[noreturn]] void OnJpegError(j_common_ptr cinfo) {
    auto* error = reinterpret_cast<JpegError*>(cinfo->err);
    std::longjmp(error->jump, 1);
}

void OnJpegMessage(j_common_ptr cinfo, int level) {
    auto* error = reinterpret_cast<JpegError*>(cinfo->err);
    // A stream cut short is decoded by the library as grey filler; that is
    // reported as a failure instead of a half picture.
    if (level < 0 && error->manager.msg_code == JWRN_JPEG_EOF) error->endedEarly = true;
}

void OnJpegProgress(j_common_ptr cinfo) {
    if (cinfo->is_decompressor) {
        auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
        if (d->input_scan_number > kMaxScans) OnJpegError(cinfo);
    }
}

// Owns one decompression object with its error manager; destroyed in a C++
// frame, never in a frame that the error jump skips.
struct JpegSession {
    jpeg_decompress_struct cinfo{};
    JpegError error{};
    jpeg_progress_mgr progress{};
    bool created = false;
    JpegSession() = default;
    JpegSession(const JpegSession&) = delete;
    JpegSession& operator=(const JpegSession&) = delete;
    ~JpegSession() {
        if (created) jpeg_destroy_decompress(&cinfo);
    }
};

// The protected steps hold no object with a destructor, so the error jump
// may leave them.
bool ProtectedOpen(JpegSession& s, FILE* file) {
    s.cinfo.err = jpeg_std_error(&s.error.manager);
    s.error.manager.error_exit = OnJpegError;
    s.error.manager.emit_message = OnJpegMessage;
    s.error.endedEarly = false;
    if (setjmp(s.error.jump)) return false;
    jpeg_create_decompress(&s.cinfo);
    s.created = true;
    s.cinfo.mem->max_memory_to_use = kMaxLibraryMemory;
    s.progress.progress_monitor = OnJpegProgress;
    s.cinfo.progress = &s.progress;
    jpeg_stdio_src(&s.cinfo, file);
    jpeg_read_header(&s.cinfo, TRUE);
    return true;
}

bool ProtectedStart(JpegSession& s) {
    if (setjmp(s.error.jump)) return false;
    switch (s.cinfo.jpeg_color_space) {
        case JCS_GRAYSCALE: s.cinfo.out_color_space = JCS_GRAYSCALE; break;
        case JCS_CMYK:
        case JCS_YCCK: s.cinfo.out_color_space = JCS_CMYK; break;
        default: s.cinfo.out_color_space = kColourOutput; break;
    }
    jpeg_start_decompress(&s.cinfo);
    return true;
}

// Turns one decoded row (in scratch, or already in place for RGB) into BGR.
void ConvertRow(const jpeg_decompress_struct& cinfo, const uint8_t* scratch, uint8_t* dst) {
    const int width = static_cast<int>(cinfo.output_width);
    if (cinfo.out_color_space == kColourOutput) {
        if (kColourOutput == JCS_RGB) {
            for (int x = 0; x < width; ++x) std::swap(dst[3 * x], dst[3 * x + 2]);
        }
    } else if (cinfo.out_color_space == JCS_GRAYSCALE) {
        for (int x = 0; x < width; ++x) dst[3 * x] = dst[3 * x + 1] = dst[3 * x + 2] = scratch[x];
    } else {
        // Adobe writers store CMYK inverted (0 = full ink).
        const bool inverted = cinfo.saw_Adobe_marker;
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = scratch + 4 * x;
            int c = inverted ? p[0] : 255 - p[0];
            int m = inverted ? p[1] : 255 - p[1];
            int y = inverted ? p[2] : 255 - p[2];
            int k = inverted ? p[3] : 255 - p[3];
            dst[3 * x + 0] = static_cast<uint8_t>(y * k / 255);
            dst[3 * x + 1] = static_cast<uint8_t>(m * k / 255);
            dst[3 * x + 2] = static_cast<uint8_t>(c * k / 255);
        }
    }
}

bool ProtectedReadRows(JpegSession& s, uint8_t* top, int stride, uint8_t* scratch) {
    if (setjmp(s.error.jump)) return false;
    while (s.cinfo.output_scanline < s.cinfo.output_height) {
        uint8_t* dst = top + static_cast<size_t>(s.cinfo.output_scanline) * static_cast<size_t>(stride);
        JSAMPROW row = s.cinfo.out_color_space == kColourOutput ? dst : scratch;
        if (jpeg_read_scanlines(&s.cinfo, &row, 1) != 1) return false;
        ConvertRow(s.cinfo, scratch, dst);
        if (s.error.endedEarly) return false;
    }
    jpeg_finish_decompress(&s.cinfo);
    return !s.error.endedEarly;
}

void FillHeader(const jpeg_decompress_struct& cinfo, TJpegHeader& header) {
    header.width = static_cast<int>(cinfo.image_width);
    header.height = static_cast<int>(cinfo.image_height);
    header.components = cinfo.num_components;
}

}  // namespace

bool ReadJpegHeaderFrom(FILE* file, TJpegHeader& header) {
    header = TJpegHeader{};
    if (!file) return false;
    JpegSession session;
    if (!ProtectedOpen(session, file)) return false;
    FillHeader(session.cinfo, header);
    return true;
}

bool DecodeJpegFrom(FILE* file, TJpegHeader& header, const JpegRowTarget& target) {
    header = TJpegHeader{};
    if (!file) return false;
    JpegSession session;
    if (!ProtectedOpen(session, file)) return false;
    FillHeader(session.cinfo, header);
    if (!PictureSizeAllowed(header.width, header.height)) return false;
    if (!ProtectedStart(session)) return false;
    const int width = static_cast<int>(session.cinfo.output_width);
    const int height = static_cast<int>(session.cinfo.output_height);
    const int components = session.cinfo.output_components;
    const bool componentsFit = session.cinfo.out_color_space == kColourOutput ? components == 3
                               : session.cinfo.out_color_space == JCS_CMYK ? components == 4
                                                                           : components == 1;
    if (!componentsFit || width != header.width || height != header.height) return false;
    std::vector<uint8_t> scratch(static_cast<size_t>(width) * 4);
    int stride = 0;
    uint8_t* top = target(width, height, stride);
    if (!top || stride < 3 * width) return false;
    return ProtectedReadRows(session, top, stride, scratch.data());
}

}  // namespace graphics
