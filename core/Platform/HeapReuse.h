#pragma once

// How the C library's heap treats freed blocks.

namespace Kv::Platform
{

// Freed blocks of up to 32 MiB stay in the heap they came from for the next request, and a
// heap gives its free top back to the system only above 128 MiB. By default the library
// returns such blocks at once on the pool's threads (each has a heap of its own), so a
// task that builds a mesh of a few megabytes touched fresh pages every time: one page
// fault per 4 KiB, tens of microseconds each on a virtual machine, forty times the work
// itself. Larger blocks are still mapped and unmapped one by one. Called once, before the
// pool's threads start; later calls change nothing.
void KeepFreedBlocksForReuse();

} // namespace Kv::Platform
