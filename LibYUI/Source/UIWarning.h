#pragma once

// Warnings of the user interface for the user: the text of the global variable "Warning"
// (created when absent), whose receivers are notified and show it.

#include <QString>

void YSetUIWarning(const QString& strWarning);
