#pragma once

// Translation of user-facing texts.

#include <QString>

class QObject;

// The translation of szText when a translator has been set (YSetTranslator), else szText
// read as Latin-1.
QString YTr(const char* szText, const char* szDisambiguation = nullptr, int iCount = -1);
// The object whose presence switches YTr to translation (the main window); null switches
// it off.
void YSetTranslator(QObject* poTranslator);
