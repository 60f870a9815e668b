#pragma once

// What every export of the flat interface shares. Apps' managed code calls the engine
// through plain C functions exported from libPlexaEngine.so under undecorated names
// ("<Family>_<Operation>"), which the runtime binds by name from the library already loaded
// in the process.
//   - Texts in: NUL-terminated UTF-8; a null pointer reads as an empty text. The engine
//     never keeps the caller's pointer past the call.
//   - Texts out: a new NUL-terminated UTF-8 block, never null (an empty text is one zero
//     byte), that the caller owns and frees with its task-memory free: malloc/free here,
//     which is what the .NET runtime frees returned strings with on this platform.
//   - Text lists: one text whose items are separated by ",", empty items dropped.
//   - Booleans: one byte both ways (apps declare them so; a wider read would take the
//     register's undefined upper bytes for part of the value).
//   - Objects: handles (Handle.h); structures by value (FlatStructures.h).
//   - Errors: YSetError, which apps read back through API_strLastError.
//   - No exception leaves an export: managed code cannot unwind through native frames, so
//     an escaping exception would end the process. One that reaches the border is reported
//     as an engine error (YSetError) and the export answers its neutral value.
//   - Threads: an export runs in the calling thread (the app's C# worker, the recipe
//     thread, the main thread or a thread the app started) and takes no lock of its own.

#include <QString>
#include <QStringList>

#include <exception>

#define KV_API extern "C" __attribute__((visibility("default")))

namespace Kv::FlatInterface
{

// A text argument as the engine's text.
QString strFromApi(const char* szText);

// A text list argument: its items, empty ones dropped.
QStringList astrListFromApi(const char* szText);

// The text as a block the caller owns; null only when even one byte cannot be allocated.
char* szToApi(const QString& strText) noexcept;

// Reports an exception that reached the border of the export (null: not a std::exception).
void ReportEscaped(const char* szExport, const std::exception* poException) noexcept;

// Runs the export's body; an exception gives tFallback after its report.
template <class TResult, class FBody>
TResult tCall(const char* szExport, TResult tFallback, FBody&& fnBody) noexcept
{
    try
    {
        return fnBody();
    }
    catch (const std::exception& oException)
    {
        ReportEscaped(szExport, &oException);
    }
    catch (...)
    {
        ReportEscaped(szExport, nullptr);
    }
    return tFallback;
}

template <class FBody> void Call(const char* szExport, FBody&& fnBody) noexcept
{
    tCall(szExport, 0,
          [&]
          {
              fnBody();
              return 0;
          });
}

// An export whose body yields a text: the caller's block, empty after an exception.
template <class FBody> char* szCallText(const char* szExport, FBody&& fnBody) noexcept
{
    return szToApi(tCall(szExport, QString(), [&] { return QString(fnBody()); }));
}

} // namespace Kv::FlatInterface
