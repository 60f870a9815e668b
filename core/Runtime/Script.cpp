/*
 * Wraps the commands parsed from a text in a shared YScript.
 */
#include "Runtime/Script.h"

std::shared_ptr<YScript> YScript::poFromText(const QString& strText, const QString& strDefaultReceiver)
{
    return std::make_shared<YScript>(YCommand::oParseScript(strText, strDefaultReceiver));
}
