#pragma once

// Streams geometry to the GPU for the viewport's drawing slots; the instances pass it along
// without using it.

namespace Kv
{

class CGeometryStreamer;

} // namespace Kv
