#pragma once

// Smooth curve through a list of 3D points (a clamped quadratic B-spline whose control
// points are the given points): it starts at the first point, ends at the last and is
// pulled towards those in between. Gives positions, arc length, parameters at equal arc
// length and rotation-minimising frames for laying patterns along a path. The parameter
// runs from 0 to 1; values outside are held at the ends. Read-only once built.

#include "Math/Vector3.h"

#include <memory>
#include <vector>

namespace Kv
{

class CSplineCurve
{
public:
    struct SLocalFrame
    {
        TY3Vector<float> vecPosition;
        TY3Vector<float> vecTangent;
        TY3Vector<float> vecNormal;
        TY3Vector<float> vecBinormal;
    };

    // A quadratic spline needs three points; with fewer the error is reported and the curve
    // falls back to the line through two points, the single point, or nothing.
    explicit CSplineCurve(std::vector<TY3Vector<float>> avecPoints);
    virtual ~CSplineCurve();

    TY3Vector<float> vecEvaluate(float fU) const;

    // The frame at one parameter: the start of a frame sequence, see oEvaluateFrames.
    SLocalFrame oEvaluateFrame(float fU) const;
    // One rotation-minimising frame per parameter, in order, so that the normal turns as
    // little as possible from one parameter to the next (double reflection). The first normal
    // is the part of +z perpendicular to the first tangent (of +y, or -y for a tangent that
    // points down, when the tangent runs along z); binormal = tangent x normal.
    std::vector<SLocalFrame> oEvaluateFrames(const std::vector<float>& afU) const;

    // Arc length as the sum of the chords between 200 evenly spaced parameters.
    float fCurveLength() const;
    // n parameters at equal arc length from the start to the end, measured on the chords
    // between 100 evenly spaced parameters.
    std::vector<float> oEquidistantKnots(size_t nCount) const;

    class CImpl;

private:
    std::unique_ptr<CImpl> m_poImpl;
};

} // namespace Kv
