#include "Utilities/FlatInterface.h"

#include "Executors/CSharpExecutor.h"
#include "Platform/Process.h"
#include "Runtime/Error.h"

namespace Kv::FlatInterface
{

QString strFromApi(const char* szText)
{
    return szText ? QString::fromUtf8(szText) : QString();
}

QStringList astrListFromApi(const char* szText)
{
    return strFromApi(szText).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

char* szToApi(const QString& strText) noexcept
{
    try
    {
        return CSharpExecutor::strHeapAllocate(strText);
    }
    catch (...)
    {
        // The text could not be encoded: the caller still gets a text it can free.
        char* sz = static_cast<char*>(Kv::Platform::pTaskMemAlloc(1));
        if (sz)
            *sz = 0;
        return sz;
    }
}

void ReportEscaped(const char* szExport, const std::exception* poException) noexcept
{
    try
    {
        YSetError(QStringLiteral("%1 failed: %2")
                      .arg(QString::fromUtf8(szExport), poException ? QString::fromUtf8(poException->what())
                                                                    : QStringLiteral("unknown exception")));
    }
    catch (...)
    {
        // Nothing is left to report with; the export still answers.
    }
}

} // namespace Kv::FlatInterface
