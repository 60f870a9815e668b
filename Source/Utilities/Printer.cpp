/*
 * Answers the flat interface's questions about a printer and a material and writes their settings.
 * Each body resolves its handle to a CPrinter or CMaterial, converts incoming texts with
 * strFromApi and leaves the lookup to that object. Model, print volume and voxel size are read
 * from the printer itself, while family, manufacturer and printer list come from the
 * CPrinterFamily it refers to. Nothing is stored here between calls.
 */
#include "Utilities/Printer.h"

#include "Project/Material.h"
#include "Project/PrinterProfile.h"
#include "Utilities/FlatStructures.h"
#include "Utilities/Handle.h"

using namespace Kv;
using namespace Kv::FlatInterface;

namespace PrinterBodies
{
namespace
{

// A text of the printer's family; empty for a printer without one.
template <class FText> char* szFamilyText(const char* szExport, void* hPrinter, FText fn)
{
    return szCallTextOn<CPrinter>(szExport, hPrinter,
                                  [&](CPrinter& o)
                                  {
                                      // The local shared pointer keeps the family alive until its
                                      // text has been read. Both branches are made QString so that
                                      // the conditional has one type, and fn returns the text by
                                      // value, so nothing refers to the family afterwards.
                                      const std::shared_ptr<CPrinterFamily> poFamily = o.poFamily();
                                      return poFamily ? QString(fn(*poFamily)) : QString();
                                  });
}

char* strModel(const char* szExport, void* hPrinter)
{
    return szCallTextOn<CPrinter>(szExport, hPrinter, [](CPrinter& o) { return o.m_strModel; });
}

char* strFamily(const char* szExport, void* hPrinter)
{
    return szFamilyText(szExport, hPrinter, [](CPrinterFamily& o) { return o.m_strFamily; });
}

char* strManufacturer(const char* szExport, void* hPrinter)
{
    return szFamilyText(szExport, hPrinter, [](CPrinterFamily& o) { return o.m_strManufacturer; });
}

char* strPrinterList(const char* szExport, void* hPrinter)
{
    return szFamilyText(szExport, hPrinter, [](CPrinterFamily& o) { return o.m_strPrinterList; });
}

TY3Vector<float> vecPrintVolumeSize(const char* szExport, void* hPrinter)
{
    return tCallOn<CPrinter>(szExport, hPrinter, TY3Vector<float>(0, 0, 0),
                             [](CPrinter& o) { return o.m_vecPrintVolume; });
}

void* oDefaultVoxelSize(const char* szExport, void* hPrinter)
{
    // The handle gets its own copy of the voxel size, so changing it does not alter the printer.
    return pCallHandleOn<CPrinter>(szExport, hPrinter,
                                   [](CPrinter& o) { return std::make_shared<CVoxelSize>(o.m_oVoxelSize); });
}

// The prefixes Printer and Material keep the bodies of the two kinds apart in one namespace: the
// two dGetProperty forms have the same parameter types and would otherwise be one function defined
// twice.
char* PrinterstrGetProperty(const char* szExport, void* hPrinter, const char* szKey, const char* szDefault)
{
    // No fallback is given to szCallTextOn, so szDefault takes part only in the printer's own
    // lookup.
    return szCallTextOn<CPrinter>(szExport, hPrinter,
                                  [&](CPrinter& o)
                                  { return o.strGetProperty(strFromApi(szKey), strFromApi(szDefault)); });
}

double PrinterdGetProperty(const char* szExport, void* hPrinter, const char* szKey, double dDefault)
{
    // dDefault serves twice, as the answer when the handle gives no printer and as the default of
    // the lookup. The value alone does not tell the caller which case occurred.
    return tCallOn<CPrinter>(szExport, hPrinter, dDefault,
                             [&](CPrinter& o) { return o.dGetProperty(strFromApi(szKey), dDefault); });
}

bool bGetProperty(const char* szExport, void* hPrinter, const char* szKey, bool bDefault)
{
    return tCallOn<CPrinter>(szExport, hPrinter, bDefault,
                             [&](CPrinter& o) { return o.bGetProperty(strFromApi(szKey), bDefault); });
}

void PrinterSetProperty(const char* szExport, void* hPrinter, const char* szKey, const char* szValue)
{
    CallOn<CPrinter>(szExport, hPrinter,
                     [&](CPrinter& o) { o.SetProperty(strFromApi(szKey), strFromApi(szValue)); });
}

char* MaterialstrGetProperty(const char* szExport, void* hMaterial, const char* szKey, const char* szDefault,
                             const char* szProfile, double dLayerThickness)
{
    // Key, profile and layer thickness together select the setting. The thickness is passed on
    // exactly as given, without rounding, so a caller reading back what MaterialSetProperty wrote
    // should pass the same profile and thickness.
    return szCallTextOn<CMaterial>(szExport, hMaterial,
                                   [&](CMaterial& o)
                                   {
                                       return o.strGetProperty(strFromApi(szKey), strFromApi(szDefault),
                                                               strFromApi(szProfile), dLayerThickness);
                                   });
}

double MaterialdGetProperty(const char* szExport, void* hMaterial, const char* szKey, double dDefault)
{
    // This form has no parameters for profile or layer thickness and always asks with an empty
    // profile and 0.0. A number that belongs to a particular profile has to be read through the
    // text getter.
    return tCallOn<CMaterial>(szExport, hMaterial, dDefault,
                              [&](CMaterial& o)
                              { return o.dGetProperty(strFromApi(szKey), dDefault, QString(), 0.0); });
}

void MaterialSetProperty(const char* szExport, void* hMaterial, const char* szKey, const char* szValue,
                         const char* szProfile, double dLayerThickness)
{
    CallOn<CMaterial>(
        szExport, hMaterial,
        [&](CMaterial& o)
        { o.SetProperty(strFromApi(szKey), strFromApi(szValue), strFromApi(szProfile), dLayerThickness); });
}

char* strPrintingProfiles(const char* szExport, void* hMaterial)
{
    // The list comes as one text whose layout is decided by CMaterial, not here.
    return szCallTextOn<CMaterial>(szExport, hMaterial, [](CMaterial& o) { return o.strPrintingProfiles(); });
}

char* strLayerThicknesses(const char* szExport, void* hMaterial)
{
    return szCallTextOn<CMaterial>(szExport, hMaterial, [](CMaterial& o) { return o.strLayerThicknesses(); });
}

} // namespace
} // namespace PrinterBodies

// Both macros have to be defined before the include, and the include has to follow the bodies,
// which are invisible outside this source file.
#define KV_FLAT_LIST "Utilities/PrinterExports.inc"
#define KV_FLAT_BODIES PrinterBodies
#include "Utilities/FlatDefine.inc"
