#pragma once

// The printers the display tests print on.

#include "Project/Material.h"
#include "Project/PrinterProfile.h"
#include "Project/Project.h"

#include <QXmlStreamReader>

#include <memory>

namespace UITest
{

// Installs a family of one printer, of the model and the print volume ("x,y,z"), one voxel per
// unit, with a plain material, as the project's printing setup. Returns the family; null (and
// nothing installed) when it did not parse.
inline std::shared_ptr<Kv::CPrinterFamily> poInstallTestPrinter(const char* szModel, const char* szVolume)
{
    QXmlStreamReader oReader(QStringLiteral(R"(<PrinterFamily family="Test"><Printer model="%1" )"
                                            R"(printVolume="%2" voxelsPerUnit="1"/></PrinterFamily>)")
                                 .arg(QLatin1String(szModel), QLatin1String(szVolume)));
    oReader.readNextStartElement();
    std::shared_ptr<Kv::CPrinterFamily> po = Kv::CPrinterFamily::poFromXml(oReader, QString());
    if (po)
        Kv::CProject::oGlobal().SetPrintingSetup({po->poPrinter(0), std::make_shared<Kv::CMaterial>(), QString(), 0});
    return po;
}

} // namespace UITest
