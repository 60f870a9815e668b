// The process of the UI tests: the Qt application of a widget test program.

#include "support/QtTestApplication.h"

namespace
{

const testing::Environment* const s_poUIApplication =
    testing::AddGlobalTestEnvironment(new TestSupport::CQtTestApplication("test_ui"));

} // namespace
