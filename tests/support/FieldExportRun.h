#pragma once

// Runs an export shaper by name as apps run one: a shaper instance given a field as
// "denInput" and a path as "strFileName". The result, and the error the run reported.

#include "DensityField/DensityField.h"
#include "Framework/ShaperInstance.h"
#include "GeometryInstance/DensityInstance.h"
#include "Runtime/Error.h"

#include <gtest/gtest.h>

#include <memory>

namespace TestSupport
{

struct SFieldExportRun
{
    bool bOk = false;
    QString strError;
};

inline SFieldExportRun oRunFieldExport(const char* szShaper,
                                       const std::shared_ptr<Kv::CDensityField>& poField,
                                       const QString& strPath)
{
    YClearThreadError();
    Kv::CShaperInstance oShaper(nullptr, nullptr, QString::fromLatin1(szShaper));
    EXPECT_TRUE(oShaper.bIsValid()) << szShaper;
    EXPECT_TRUE(oShaper.bSetParameterValue(unsigned(oShaper.nParameterIndex("denInput")),
                                           std::make_shared<Kv::CDensityInstance>(poField, nullptr)));
    EXPECT_TRUE(oShaper.bSetParameterValue(unsigned(oShaper.nParameterIndex("strFileName")), strPath));
    SFieldExportRun o;
    o.bOk = oShaper.bProduceResult();
    o.strError = strYLastError(true);
    YClearThreadError();
    return o;
}

} // namespace TestSupport
