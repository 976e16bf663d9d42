// A test that needs an outside tool or data folder skips without it on a
// developer's machine; under CI (CI=true) the same test fails, since
// tools/setup installs everything the suite needs.
//   if (!testsupport::HaveProgram("sox")) SORVEK_SKIP_MISSING() << "sox not installed";
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace testsupport {

inline bool InCi() {
    const char* ci = std::getenv("CI");
    return ci && std::strcmp(ci, "true") == 0;
}

}  // namespace testsupport

#define SORVEK_SKIP_MISSING()                                                                                      \
    return ::testing::internal::AssertHelper(                                                                      \
               testsupport::InCi() ? ::testing::TestPartResult::kFatalFailure : ::testing::TestPartResult::kSkip, \
               __FILE__, __LINE__,                                                                                 \
               testsupport::InCi() ? "missing under CI=true (tools/setup installs it)" : "Skipped") =             \
               ::testing::Message()
