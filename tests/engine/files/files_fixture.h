// A temporary game folder as the archive layer's base folder, with helpers
// that pack archives into it.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/files/archive.h"
#include "engine/files/ffopen.h"
#include "platform/pathmap.h"
#include "tests/support/headless_fixture.h"
#include "tests/support/test_support.h"
#include "tools/arcpack/arcpack.h"

namespace filestest {

// Takes the string's full length, so NUL bytes inside it are kept.
inline std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// The test framework builds a new fixture for each test, so each one gets its own empty folder,
// which outlives TearDown.
class FilesTest : public testsupport::HeadlessTest {
protected:
    testsupport::TempDir dir;

    void SetUp() override {
        testsupport::HeadlessTest::SetUp();
        // The mounts and the folder cache are shared by the whole process. Both are cleared before
        // the base folder changes, or a test could find files of the one before.
        engine::ResetArchives();
        platform::ForgetFolderCache();
        engine::SetArchiveBaseDirOnDisk(dir.path.string());
    }
    void TearDown() override {
        // Leaves no mount or base folder pointing into a directory that is about to vanish.
        engine::ResetArchives();
        engine::SetArchiveBaseDirOnDisk("");
        testsupport::HeadlessTest::TearDown();
    }

    std::vector<uint8_t> Pack(int version, const std::vector<arcpack::TPackMember>& members) {
        std::string error;
        std::vector<uint8_t> bytes = arcpack::PackArchive(version, members, &error);
        // The packer reports failure by an empty result. An archive without members still has
        // bytes, so it passes.
        EXPECT_FALSE(bytes.empty()) << error;
        return bytes;
    }
    // Writes any bytes as they are, which lets a test store a patched archive.
    void WriteArchive(const std::string& mount, const std::vector<uint8_t>& bytes) {
        testsupport::WriteFileBytes(dir / (mount + ".arc"), bytes);
    }
    void WriteArchive(const std::string& mount, int version, const std::vector<arcpack::TPackMember>& members) {
        WriteArchive(mount, Pack(version, members));
    }
    void WriteLoose(const std::string& relative, const std::string& text) {
        testsupport::WriteFileText(dir / relative, text);
    }

    // The whole stream, read through OpenNamedFile; "<absent>" when null.
    static std::string ReadNamed(const char* name, const char* mode = "rb") {
        FILE* f = engine::OpenNamedFile(name, mode);
        if (!f) return "<absent>";
        std::string out;
        char buffer[4096];
        // A count of 0 ends the loop at the end of the stream as well as on a read error.
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, got);
        std::fclose(f);
        return out;
    }
};

}  // namespace filestest
