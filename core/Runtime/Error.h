#pragma once

// The engine's one error report. An error sets the global variable "Error" (whose receivers,
// the build report among them, log and collect it) and the last-error texts that apps read.
//
// Lock order: the error mutex is held while the receivers of "Error" run; they may log (the
// log mutex comes after it) but must not report an error themselves.

#include <QString>

void YSetError(const QString& strError);
// Empties the calling thread's last error only.
void YClearThreadError();
// The calling thread's last error when bThread, else the process's last error.
QString strYLastError(bool bThread);
