#pragma once

// The flat interface's shaper-parameter family: the descriptions of a shaper's parameters
// and returns, read from a shaper instance or made by the typed constructors
// (TypedParameters.h) for shapers that apps write. Every typed parameter handle is a
// ShaperParameter handle.

#include "Utilities/FlatInterface.h"

KV_API char* ShaperParameter_strName(void* hParameter);
KV_API char* ShaperParameter_strText(void* hParameter);
KV_API char* ShaperParameter_strType(void* hParameter);
KV_API char* ShaperParameter_strValue(void* hParameter);
KV_API void ShaperParameter_SetValue(void* hParameter, const char* szValue);
KV_API char* ShaperParameter_strDefault(void* hParameter);
KV_API bool ShaperParameter_bIsOptional(void* hParameter);
KV_API bool ShaperParameter_bIsOperand(void* hParameter);
KV_API char* ShaperParameter_strAttribute(void* hParameter);
