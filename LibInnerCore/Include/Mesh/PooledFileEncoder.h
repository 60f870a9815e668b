#pragma once

// A file body encoded on the engine's pool while it is written. The body is cut into numbered
// chunks whose bytes depend on the chunk alone; the pool encodes a round of chunks side by
// side while the round before it is written to the file in chunk order, so the file holds
// exactly the bytes one thread would write encoding the chunks one after the other. Memory
// stays at two rounds of chunks, whatever the size of the file.
//
// The encoding of a format (binary STL facets, OBJ records) is the caller's; this piece only
// schedules it and writes, so that every mesh writer can share it.

#include <cstdint>
#include <functional>
#include <vector>

class IYActionProgress;
class YSafeSaveFile;

namespace Kv
{

// Appends the bytes of chunk nChunk to acOut, which is empty at the call. Runs on any pool
// thread, several chunks at once: it may only read what the chunks share.
using FEncodeChunk = std::function<void(uint32_t nChunk, std::vector<char>& acOut)>;

// Writes chunks 0 .. nChunks - 1 through oFile, which is open. False when a write failed
// (oFile keeps the cause) or when the progress (may be null) asked to stop, which sets
// *pbAborted; the progress hears the fraction of chunks written, on the calling thread.
bool bWriteEncodedChunks(YSafeSaveFile& oFile, uint32_t nChunks, const FEncodeChunk& fnEncode,
                         IYActionProgress* poProgress, bool* pbAborted);

} // namespace Kv
