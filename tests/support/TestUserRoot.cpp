// The test program run by hand (not through ctest) must not write into the user's home
// either: the engine's per-user folders go below the temporary folder.

#include <QByteArray>
#include <QDir>

namespace
{
const bool s_bUserRootSet = []
{
    if (qEnvironmentVariableIsEmpty("PLEXA_USER_ROOT"))
        qputenv("PLEXA_USER_ROOT",
                QDir::toNativeSeparators(QDir::tempPath() + "/plexa-test-user").toLocal8Bit());
    return true;
}();
} // namespace
