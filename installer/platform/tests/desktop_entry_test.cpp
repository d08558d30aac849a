#include "installer/platform/desktop_entry.hpp"

#include <gtest/gtest.h>

namespace vokra_daxel {
namespace {

TEST(DesktopEntryTest, PointsEveryExecLineAtTheProgram) {
    const struct {
        const char* entry;
        const char* pointed;
    } cases[] = {
        {"[Desktop Entry]\r\nExec=old --flag\r\nName=Tool\r\n",
         "[Desktop Entry]\nExec=\"/apps/Tool/tool\"\nName=Tool\n"},
        {"Name=Tool", "Name=Tool\n"},
        {"Name=Tool\r\nIcon=x\n", "Name=Tool\nIcon=x\n"},
        {"Exec=a\nExec=b\n", "Exec=\"/apps/Tool/tool\"\nExec=\"/apps/Tool/tool\"\n"},
        {"exec=a\n Exec=b\nTryExec=c\n", "exec=a\n Exec=b\nTryExec=c\n"},
        {"Exec=", "Exec=\"/apps/Tool/tool\"\n"},
        {"a\r\rb\r", "a\r\rb\r\n"},  // only a carriage return before a line feed ends a line
        {"\n\n", "\n\n"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(point_desktop_entry(c.entry, "/apps/Tool/tool"), c.pointed) << c.entry;
}

TEST(DesktopEntryTest, QuotesWhatLaunchersWouldReadAsSyntax) {
    // Inside the quotes '"', '`', '$' and '\' take a backslash, and the value is unescaped once
    // more as a string, so each backslash is doubled; '%' would start a field code.
    EXPECT_EQ(point_desktop_entry("Exec=x\n", "/My Apps/a\"b`c$d\\e%f"),
              "Exec=\"/My Apps/a\\\\\"b\\\\`c\\\\$d\\\\\\\\e%%f\"\n");
    EXPECT_EQ(point_desktop_entry("Exec=x\n", "/apps/caf\xC3\xA9"), "Exec=\"/apps/caf\xC3\xA9\"\n");
    EXPECT_EQ(point_desktop_entry("Exec=x\n", "/apps/\xFF"), "Exec=\"/apps/\xEF\xBF\xBD\"\n");
}

TEST(DesktopEntryTest, PathWithControlCharacterGetsNoEntry) {
    EXPECT_FALSE(point_desktop_entry("Exec=x\n", "/apps/evil\nExec=rm"));
    EXPECT_FALSE(point_desktop_entry("Name=x\n", std::string("/apps/a\x01")));
    EXPECT_FALSE(point_desktop_entry("Name=x\n", "/apps/a\x7F"));
}

}  // namespace
}  // namespace vokra_daxel
