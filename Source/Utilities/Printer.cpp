#include "Utilities/Printer.h"

#include "Project/Material.h"
#include "Project/PrinterProfile.h"
#include "Utilities/FlatStructures.h"
#include "Utilities/Handle.h"

using namespace Kv;
using namespace Kv::FlatInterface;

namespace
{

// A text of the printer's family; empty for a printer without one.
template <class FText> char* szFamilyText(const char* szExport, void* hPrinter, FText fn)
{
    return szCallTextOn<CPrinter>(szExport, hPrinter,
                                  [&](CPrinter& o)
                                  {
                                      const std::shared_ptr<CPrinterFamily> poFamily = o.poFamily();
                                      return poFamily ? QString(fn(*poFamily)) : QString();
                                  });
}

} // namespace

char* Printer_strModel(void* hPrinter)
{
    return szCallTextOn<CPrinter>("Printer_strModel", hPrinter, [](CPrinter& o) { return o.m_strModel; });
}

char* Printer_strFamily(void* hPrinter)
{
    return szFamilyText("Printer_strFamily", hPrinter, [](CPrinterFamily& o) { return o.m_strFamily; });
}

char* Printer_strManufacturer(void* hPrinter)
{
    return szFamilyText("Printer_strManufacturer", hPrinter,
                        [](CPrinterFamily& o) { return o.m_strManufacturer; });
}

char* Printer_strPrinterList(void* hPrinter)
{
    return szFamilyText("Printer_strPrinterList", hPrinter,
                        [](CPrinterFamily& o) { return o.m_strPrinterList; });
}

TY3Vector<float> Printer_vecPrintVolumeSize(void* hPrinter)
{
    return tCallOn<CPrinter>("Printer_vecPrintVolumeSize", hPrinter, TY3Vector<float>(0, 0, 0),
                             [](CPrinter& o) { return o.m_vecPrintVolume; });
}

void* Printer_oDefaultVoxelSize(void* hPrinter)
{
    return pCallHandleOn<CPrinter>("Printer_oDefaultVoxelSize", hPrinter,
                                   [](CPrinter& o) { return std::make_shared<CVoxelSize>(o.m_oVoxelSize); });
}

char* Printer_strGetProperty(void* hPrinter, const char* szKey, const char* szDefault)
{
    return szCallTextOn<CPrinter>("Printer_strGetProperty", hPrinter,
                                  [&](CPrinter& o)
                                  { return o.strGetProperty(strFromApi(szKey), strFromApi(szDefault)); });
}

double Printer_dGetProperty(void* hPrinter, const char* szKey, double dDefault)
{
    return tCallOn<CPrinter>("Printer_dGetProperty", hPrinter, dDefault,
                             [&](CPrinter& o) { return o.dGetProperty(strFromApi(szKey), dDefault); });
}

bool Printer_bGetProperty(void* hPrinter, const char* szKey, bool bDefault)
{
    return tCallOn<CPrinter>("Printer_bGetProperty", hPrinter, bDefault,
                             [&](CPrinter& o) { return o.bGetProperty(strFromApi(szKey), bDefault); });
}

void Printer_SetProperty(void* hPrinter, const char* szKey, const char* szValue)
{
    CallOn<CPrinter>("Printer_SetProperty", hPrinter,
                     [&](CPrinter& o) { o.SetProperty(strFromApi(szKey), strFromApi(szValue)); });
}

char* Material_strGetProperty(void* hMaterial, const char* szKey, const char* szDefault,
                              const char* szProfile, double dLayerThickness)
{
    return szCallTextOn<CMaterial>("Material_strGetProperty", hMaterial,
                                   [&](CMaterial& o)
                                   {
                                       return o.strGetProperty(strFromApi(szKey), strFromApi(szDefault),
                                                               strFromApi(szProfile), dLayerThickness);
                                   });
}

double Material_dGetProperty(void* hMaterial, const char* szKey, double dDefault)
{
    return tCallOn<CMaterial>("Material_dGetProperty", hMaterial, dDefault,
                              [&](CMaterial& o)
                              { return o.dGetProperty(strFromApi(szKey), dDefault, QString(), 0.0); });
}

void Material_SetProperty(void* hMaterial, const char* szKey, const char* szValue, const char* szProfile,
                          double dLayerThickness)
{
    CallOn<CMaterial>(
        "Material_SetProperty", hMaterial,
        [&](CMaterial& o)
        { o.SetProperty(strFromApi(szKey), strFromApi(szValue), strFromApi(szProfile), dLayerThickness); });
}

char* Material_strPrintingProfiles(void* hMaterial)
{
    return szCallTextOn<CMaterial>("Material_strPrintingProfiles", hMaterial,
                                   [](CMaterial& o) { return o.strPrintingProfiles(); });
}

char* Material_strLayerThicknesses(void* hMaterial)
{
    return szCallTextOn<CMaterial>("Material_strLayerThicknesses", hMaterial,
                                   [](CMaterial& o) { return o.strLayerThicknesses(); });
}
