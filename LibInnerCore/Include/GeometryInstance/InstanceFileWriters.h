#pragma once

// Writing placed geometry to mesh files.

#include <QString>

#include <memory>
#include <vector>

class IYActionProgress;

namespace Kv
{

class CGeometryInstance;

// One binary STL of the triangles of every assembly instance in the list, in world
// coordinates (each solid's view placed by its instance's object-to-world matrix); other
// kinds of instance are skipped. Errors as bWriteMeshViewsToBinarySTL (Mesh/MeshFileWriters.h):
// "<file>: There is no mesh data to be written." when no triangle is found.
bool bWriteInstancesToBinarySTL(const std::vector<std::shared_ptr<CGeometryInstance>>& apoInstances,
                                const QString& strFileName, IYActionProgress* poProgress);

} // namespace Kv
