// The colour clips the movie tests play, made by ffmpeg when a suite first
// asks for them: red, green, blue for a second each over a 440 Hz tone, in
// three containers, an odd-sized clip in the movie folder under another
// case, a cut file, noise and a huge header; and the colour classes of a
// pixel.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/test_support.h"

namespace movieclips {

namespace fs = std::filesystem;

inline bool Ffmpeg(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"ffmpeg", "-y", "-v", "error"};
    argv.insert(argv.end(), args.begin(), args.end());
    return testsupport::RunProgram(argv, {}, "", 120000).exit_code == 0;
}

// The three colours of a second each, and the tone under them.
inline std::vector<std::string> ClipInputs(const std::string& size) {
    std::vector<std::string> a;
    for (const char* c : {"red", "green", "blue"}) {
        a.insert(a.end(), {"-f", "lavfi", "-i", std::string("color=c=") + c + ":s=" + size + ":r=25:d=1,format=rgb24"});
    }
    a.insert(a.end(), {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=3", "-filter_complex",
                       "[0:v][1:v][2:v]concat=n=3:v=1:a=0[v]", "-map", "[v]", "-map", "3:a"});
    return a;
}

struct Fixtures {
    testsupport::TempDir dir;
    bool ok = false;
    Fixtures() {
        fs::create_directories(dir.path / "movie");
        auto make = [&](const std::string& size, std::vector<std::string> codecs, const fs::path& out) {
            std::vector<std::string> a = ClipInputs(size);
            a.insert(a.end(), codecs.begin(), codecs.end());
            a.push_back(out.string());
            return Ffmpeg(a);
        };
        ok = make("64x48", {"-c:v", "mpeg1video", "-q:v", "2", "-c:a", "mp2"}, dir / "rgb.mpg") &&
             make("64x48", {"-c:v", "mpeg4", "-q:v", "2", "-c:a", "pcm_s16le"}, dir / "rgb.avi") &&
             make("64x48", {"-c:v", "wmv2", "-q:v", "2", "-c:a", "wmav2"}, dir / "rgb.wmv") &&
             make("63x47", {"-c:v", "rawvideo", "-pix_fmt", "bgr24", "-c:a", "pcm_s16le"}, dir / "movie" / "Odd.avi");
        if (!ok) return;
        std::vector<uint8_t> whole = testsupport::ReadFileBytes(dir / "rgb.mpg");
        testsupport::WriteFileBytes(dir / "cut.mpg", std::vector<uint8_t>(whole.begin(), whole.begin() + 300));
        std::vector<uint8_t> noise(20000);
        for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
        testsupport::WriteFileBytes(dir / "noise.mpg", noise);
        testsupport::WriteFileText(dir / "huge.y4m", "YUV4MPEG2 W8000 H8000 F25:1 Ip A1:1 C420jpeg\nFRAME\n" +
                                                         std::string(4096, '\x10'));
    }
};

inline Fixtures& Clips() {
    static Fixtures f;
    return f;
}

// The ffprobe view of a file: "width,height,duration".
inline std::string Probe(const fs::path& file) {
    auto r = testsupport::RunProgram({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                      "stream=width,height:format=duration", "-of", "csv=p=0:nk=1", file.string()},
                                     {}, "", 60000, false);
    return r.output;
}

enum Colour { kBlack, kRed, kGreen, kBlue, kOther };
inline const char* Name(Colour c) {
    static const char* names[] = {"black", "red", "green", "blue", "other"};
    return names[c];
}
inline Colour Classify(int32_t rgb) {
    const int r = rgb & 0xff, g = rgb >> 8 & 0xff, b = rgb >> 16 & 0xff;
    if (r < 40 && g < 40 && b < 40) return kBlack;
    if (r > 180 && g < 70 && b < 70) return kRed;
    if (g > 90 && r < 70 && b < 70) return kGreen;
    if (b > 180 && r < 70 && g < 70) return kBlue;
    return kOther;
}

}  // namespace movieclips
