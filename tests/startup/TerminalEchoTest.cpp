// Which log lines a run without a window shows on standard error: those whose category or
// whose message's start names an error or a warning, as the log writes them.

#include "Executors/TerminalEcho.h"

#include <QString>

#include <gtest/gtest.h>

TEST(TerminalEcho, ErrorAndWarningLines)
{
    const std::pair<const char*, bool> aCases[] = {
        {"14:07:09 [Error       ] Shell: missing value for parameter 'fThickness'. (line 3)", true},
        {"14:07:09 [Fatal Error ] .NET Core Runtime is needed to start the application", true},
        {"14:07:09 [Warning     ] Shell: the wall of 2 mm is thinner than this voxel size can hold", true},
        // Categories are cut to twelve characters.
        {"14:07:09 [Request Erro] Invalid JSON", true},
        {"14:07:09 [UIWarning   ] No font", true},
        {"14:07:09 [XML Profiles] Error: No printers loaded, creating fallback generic printer", true},
        {"14:07:09 [XML Profiles] Warning: Printer X has no default material", true},
        {"14:07:09 [PlexaCore   ] Error opening application: app.kvapp", true},
        {"14:07:09 [RecipeStep  ] Shell completed in 12 ms", false},
        {"14:07:09 [Info        ] Log file moved to: /tmp/errors/run.log", false},
        {"14:07:09 [Cantilever  ] Tip displacement 4.0 (beam theory 4.03)", false},
        {"no brackets at all: Error", false},
    };
    for (const auto& [szLine, bExpected] : aCases)
        EXPECT_EQ(Kv::TerminalEcho::bIsErrorOrWarning(QString::fromUtf8(szLine)), bExpected) << szLine;
}
