// The link labels' addresses and the support text's line breaks.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/sjis.h"
#include "shell/dialog_texts.h"
#include "shell/menu_shell.h"

namespace {

TEST(DialogTexts, LinkTargets) {
    struct Row {
        std::string text;
        std::optional<std::string> target;
    };
    const Row rows[] = {
        {"http://example.org/", "http://example.org/"},
        {"HTTPS://Example.org/a?b=c", "HTTPS://Example.org/a?b=c"},
        {"www.example.org", "http://www.example.org"},
        {"WWW.example.org", "http://WWW.example.org"},
        {"mailto:support@example.org", "mailto:support@example.org"},
        {"http://", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"-open", std::nullopt},
        {"javascript:alert(1)", std::nullopt},
        {"http://example.org/\x01", std::nullopt},
        {"http://exa mple.org", std::nullopt},
        {"http://example.org/\x83\x65", std::nullopt},  // not ASCII
        {"", std::nullopt},
        {"example.org", std::nullopt},
    };
    for (const Row& row : rows) EXPECT_EQ(shell::LinkTarget(row.text), row.target) << row.text;
}

std::string g_opened;

TEST(DialogTexts, OpenLinkOpensOnlyAddresses) {
    shell::ResetMenuServices();
    shell::MenuServices.shell_open = [](const char* t) { g_opened = t; };
    g_opened.clear();
    // A scheme that LinkTarget does not accept must leave the recorder empty.
    shell::OpenLink("ftp://example.org");
    EXPECT_EQ(g_opened, "");
    shell::OpenLink("www.example.org");
    EXPECT_EQ(g_opened, "http://www.example.org");
    // There is no fixture here, so the test itself removes its recorder.
    shell::ResetMenuServices();
}

// The text must be walked by CP932 characters, not searched for the two bytes. In 0x88 0x81 0xA5
// the pair 0x81 0xA5 occurs, but 0x81 is already the trail byte of the first character.
TEST(DialogTexts, SupportTextBreaksAtTheTriangle) {
    const std::string tri = "\x81\xA5";
    struct Row {
        std::string text, shown;
    };
    const Row rows[] = {
        {"abc" + tri + "def", "abc\ndef"},
        {tri + tri, "\n\n"},
        {"", ""},
        // 0x81 0xA5 straddling two characters is no triangle: "\x88\x81" is
        // one character, followed by "\xA5" (a half-width katakana).
        {"\x88\x81\xA5", "\x88\x81\xA5"},
        {platform::Utf8ToCp932("電話▼メール"), platform::Utf8ToCp932("電話\nメール")},
        {"x\x81", "x\x81"},  // a cut lead byte stays as it is
    };
    for (const Row& row : rows) EXPECT_EQ(shell::SupportText(row.text), row.shown) << row.text;
}

}  // namespace
