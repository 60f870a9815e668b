#pragma once

// The name the drawable instances and the project display use for the streaming triangle
// batch: one class under two names.

namespace Kv
{

class CTriangleBatch;
using CGeometryStreamer = CTriangleBatch;

} // namespace Kv
