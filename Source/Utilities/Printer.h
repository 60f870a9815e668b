#pragma once

// The flat interface's printer and material: handles sharing the project's current printer
// and material (Project_oPrinter, Project_oMaterial). A handle keeps its object, and the
// printer family it reads settings through, also after the project changed printer or
// material or the profiles were reloaded.

#include "Math/Vector3.h"
#include "Utilities/FlatInterface.h"

KV_API char* Printer_strModel(void* hPrinter);
KV_API char* Printer_strFamily(void* hPrinter);
KV_API char* Printer_strManufacturer(void* hPrinter);
// The model names of the family's printers, joined by ",".
KV_API char* Printer_strPrinterList(void* hPrinter);
KV_API TY3Vector<float> Printer_vecPrintVolumeSize(void* hPrinter);
KV_API void* Printer_oDefaultVoxelSize(void* hPrinter);
// The printer's own value, else its family's, else the default.
KV_API char* Printer_strGetProperty(void* hPrinter, const char* szKey, const char* szDefault);
KV_API double Printer_dGetProperty(void* hPrinter, const char* szKey, double dDefault);
KV_API bool Printer_bGetProperty(void* hPrinter, const char* szKey, bool bDefault);
KV_API void Printer_SetProperty(void* hPrinter, const char* szKey, const char* szValue);

KV_API char* Material_strGetProperty(void* hMaterial, const char* szKey, const char* szDefault,
                                     const char* szProfile, double dLayerThickness);
// Without printing profile and layer thickness: values that only a profile or a thickness
// option defines are not found.
KV_API double Material_dGetProperty(void* hMaterial, const char* szKey, double dDefault);
KV_API void Material_SetProperty(void* hMaterial, const char* szKey, const char* szValue,
                                 const char* szProfile, double dLayerThickness);
KV_API char* Material_strPrintingProfiles(void* hMaterial);
KV_API char* Material_strLayerThicknesses(void* hMaterial);
