#pragma once

// admesh's report of an STL file: an independent reader of the meshes we write. The numbers
// are those of its first column (the file as read, before any repair of admesh's own).

#include <QString>

namespace TestSupport
{

struct SAdmeshReport
{
    int iExit = -1; // -1 when admesh did not finish normally
    QString strOutput;
    int nFacets = -1;
    int nParts = -1;
    int nBackwardEdges = -1;
    int nEdgesFixed = -1;
    double dVolume = -1;
    double dMinZ = -1;

    // The number after a label of the report; -1 when the report has no such label.
    double dValue(const QString& strLabel) const;
};

SAdmeshReport oAdmesh(const QString& strPath);

} // namespace TestSupport
