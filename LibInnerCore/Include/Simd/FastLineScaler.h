#pragma once

// Positions for resampling 8-bit lines (YFastLine::Resample): unsigned 32-bit numbers with 12
// fraction bits. From S source to D destination samples starting at destination c:
// step = trunc(S / D * 4096), limit = S * 4096 - 2049, start = min(limit, c * step + step / 2).
// Table entries 34 to 36 hold start, limit and step; entries 0 to 33, when requested, the lane
// layout of the resampling variant the active flags select (4, 8 or 16 lanes).

#include <cstdint>
#include <memory>

class YFastLineScaler
{
public:
    // Null for an empty length or a start not below the destination length.
    static std::unique_ptr<YFastLineScaler> poCreate(uint32_t nDstLength, uint32_t nSrcLength,
                                                     uint32_t nStart, uint8_t bTable, uint8_t bAvoid512);
    ~YFastLineScaler();
    YFastLineScaler(const YFastLineScaler&) = delete;
    YFastLineScaler& operator=(const YFastLineScaler&) = delete;

    // The left source sample that destination k interpolates from.
    uint32_t iSourceIndex(uint32_t k) const;
    uint32_t nStart() const { return pTable[34]; }
    uint32_t nLimit() const { return pTable[35]; }
    uint32_t nStep() const { return pTable[36]; }

    uint8_t* pRaw = nullptr;    // 211 bytes
    uint32_t* pTable = nullptr; // pRaw raised to a 64-byte boundary, 37 entries
    uint8_t bAvoid512 = 0;

private:
    YFastLineScaler() = default;
};
