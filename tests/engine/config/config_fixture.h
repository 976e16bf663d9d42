// A test with the registry store and the definition file in a temp folder.
#pragma once

#include "engine/config/deffile.h"
#include "engine/config/registry.h"
#include "engine/config/settings.h"
#include "tests/engine/files/files_fixture.h"

namespace configtest {

class ConfigTest : public filestest::FilesTest {
protected:
    void SetUp() override {
        FilesTest::SetUp();
        engine::FreeDefFile();
        engine::SetRegistryFolder((dir / "config").string());
        engine::ResetRegKeyNames();
        engine::ResetSettingsCaches();
        engine::SetSettingsHooks({});
    }
    void TearDown() override {
        engine::SetSettingsHooks({});
        engine::FreeDefFile();
        engine::ResetRegKeyNames();
        engine::ResetSettingsCaches();
        engine::SetRegistryFolder("");
        FilesTest::TearDown();
    }
    // Definition file with these lines.
    void Define(const std::string& lines) {
        engine::FreeDefFile();
        WriteLoose("sorvek.env", lines);
        engine::ReadDefFile("sorvek.env");
        engine::ResetRegKeyNames();
        engine::ResetSettingsCaches();
    }
};

}  // namespace configtest
