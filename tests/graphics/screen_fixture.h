// A headless platform with a main window, a definition file of the test's
// choosing, and the composition and presentation state reset around each
// test.
#pragma once

#include <string>

#include "engine/config/deffile.h"
#include "engine/config/settings.h"
#include "engine/files/archive.h"
#include "graphics/pages/page.h"
#include "graphics/screen/dirty.h"
#include "graphics/screen/present.h"
#include "graphics/screen/sprite_view.h"
#include "platform/pathmap.h"
#include "tests/support/headless_fixture.h"
#include "tests/support/screen_reset.h"
#include "tests/support/test_support.h"

namespace screentest {

class ScreenTest : public testsupport::HeadlessTest {
protected:
    testsupport::TempDir dir;

    void SetUp() override {
        testsupport::HeadlessTest::SetUp();
        engine::ResetArchives();
        platform::ForgetFolderCache();
        engine::SetArchiveBaseDirOnDisk(dir.path.string());
        Definitions("");
    }
    void TearDown() override {
        testsupport::FreeScreenState();
        engine::FreeDefFile();
        engine::ResetSettingsCaches();
        graphics::ResetFrameLimiter();
        engine::ResetArchives();
        engine::SetArchiveBaseDirOnDisk("");
        testsupport::HeadlessTest::TearDown();
    }

    // Replaces the definition file and forgets every value read from it.
    void Definitions(const std::string& text) {
        engine::FreeDefFile();
        testsupport::WriteFileText(dir / "sorvek.env", text);
        platform::ForgetFolderCache();
        engine::ReadDefFile("sorvek.env");
        engine::ResetSettingsCaches();
        graphics::ResetFrameLimiter();
    }
};

}  // namespace screentest
