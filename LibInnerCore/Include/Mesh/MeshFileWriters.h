#pragma once

// Writing placed meshes to files.

#include <QString>

#include <memory>
#include <vector>

class IYActionProgress;

namespace Kv
{

class CGeometryInstance;

// One binary STL of the triangles of every assembly instance in the list, in world
// coordinates (each vertex through the instance's object-to-world matrix, divided by w
// when it is projective); other kinds of instance are skipped. The file is written beside
// and renamed over the target. False, with "<file>: There is no mesh data to be written."
// when no triangle is found, with "<file>: Too many triangles for one STL file." above
// 0xFFFFFFFF, or with the write error; the progress (may be null) may abort the write.
bool bWriteInstancesToBinarySTL(const std::vector<std::shared_ptr<CGeometryInstance>>& apoInstances,
                                const QString& strFileName, IYActionProgress* poProgress);

} // namespace Kv
