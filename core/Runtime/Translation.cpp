/*
 * Translates through QObject::tr while a translator is set; the pointer is tested for null, never
 * called through.
 */
#include "Runtime/Translation.h"

#include <QObject>

#include <atomic>

namespace
{
std::atomic<QObject*> s_poTranslator{nullptr};
}

QString YTr(const char* szText, const char* szDisambiguation, int iCount)
{
    if (s_poTranslator.load())
        return QObject::tr(szText, szDisambiguation, iCount);
    return QString::fromLatin1(szText);
}

void YSetTranslator(QObject* poTranslator)
{
    s_poTranslator = poTranslator;
}
