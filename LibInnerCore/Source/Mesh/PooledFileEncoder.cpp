#include "Mesh/PooledFileEncoder.h"

#include "Concurrency/ForEachItem.h"
#include "Concurrency/ThreadPool.h"
#include "Runtime/ActionProgress.h"
#include "Runtime/SafeSaveFile.h"

#include <algorithm>
#include <array>

namespace Kv
{

bool bWriteEncodedChunks(YSafeSaveFile& oFile, uint32_t nChunks, const FEncodeChunk& fnEncode,
                         IYActionProgress* poProgress, bool* pbAborted)
{
    if (pbAborted)
        *pbAborted = false;
    // Two chunks per thread in a round: a thread that finishes early takes another, and the
    // writer, one item of the round, is rarely the last to end.
    YThreadPool* poPool = YThreadPool::poGlobal();
    const uint32_t nThreads = YThreadPool::bOnWorker() ? 1 : poPool->nThreadCount() + 1;
    const uint32_t nRound = std::clamp(2 * nThreads, 2u, 64u);
    // Round r is encoded into set r % 2 while set (r - 1) % 2 is written.
    std::array<std::vector<std::vector<char>>, 2> aaacSets;
    for (auto& aac : aaacSets)
        aac.resize(nRound);
    uint32_t nWritten = 0, nWriting = 0;
    bool bWriteFailed = false;
    for (uint32_t nFirst = 0, r = 0; nFirst < nChunks || nWriting > nWritten; ++r)
    {
        if (poProgress)
        {
            poProgress->ActionProgress(float(double(nWritten) / double(nChunks)));
            if (poProgress->bAbortAction())
            {
                if (pbAborted)
                    *pbAborted = true;
                return false;
            }
        }
        std::vector<std::vector<char>>& aacEncode = aaacSets[r % 2];
        std::vector<std::vector<char>>& aacWrite = aaacSets[(r + 1) % 2];
        const uint32_t nEnd = std::min(nChunks, nFirst + nRound);
        const uint32_t nWriteFirst = nWritten, nWriteEnd = nWriting;
        // Item 0 writes the round before, in order; the others encode this round.
        YForEachItem(*poPool, 1 + (nEnd - nFirst),
                     [&](uint32_t i)
                     {
                         if (i > 0)
                         {
                             std::vector<char>& ac = aacEncode[i - 1];
                             ac.clear();
                             fnEncode(nFirst + i - 1, ac);
                             return;
                         }
                         for (uint32_t c = nWriteFirst; c < nWriteEnd && !bWriteFailed; ++c)
                         {
                             const std::vector<char>& ac = aacWrite[c - nWriteFirst];
                             bWriteFailed = !oFile.bWrite(ac.data(), qint64(ac.size()));
                         }
                     });
        if (bWriteFailed)
            return false;
        nWritten = nWriteEnd;
        nWriting = nEnd;
        nFirst = nEnd;
    }
    if (poProgress)
        poProgress->ActionProgress(1.0f);
    return true;
}

} // namespace Kv
