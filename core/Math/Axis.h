#pragma once

#include <QString>

enum EYAxis
{
    eYAxisX = 0,
    eYAxisY = 1,
    eYAxisZ = 2
};

enum EYSignedAxis
{
    eYSignedAxisPosX = 0,
    eYSignedAxisPosY = 1,
    eYSignedAxisPosZ = 2,
    eYSignedAxisNegX = 3,
    eYSignedAxisNegY = 4,
    eYSignedAxisNegZ = 5
};

// Reads "X", "X+", "X-" (and Y, Z) ignoring case and without trimming; anything else
// clears the flag (when given) and returns the default. "+X" and "-X" are not axis names
// here.
EYSignedAxis eYAxisFromString(const QString& strText, bool* pbOk, EYSignedAxis eDefault);
