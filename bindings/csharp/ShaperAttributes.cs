// What the generated shaper wrappers mark their classes and parameters with, the boolean
// operations they take, and the string enumerations their choice parameters are declared as.

using System;

namespace Kv
{
    public enum BooleanOp
    {
        BOOLEAN_UNION,
        BOOLEAN_DIFFERENCE,
        BOOLEAN_INTERSECTION,
        BOOLEAN_EXCLUSION,
        BOOLEAN_DIFFERENCE_SMOOTH,
    }

    // Shell: which side of the surface the wall lies on.
    public enum OffsetDirection
    {
        inside,
        outside,
    }

    public static class Attributes
    {
        public class Creation : Attribute { }
        public class Modifier : Attribute { }
        public class Export : Attribute { }
        // Kinds of parameter panels a Parameter attribute names.
        public class FileParameter { }
        public class StringEnumParameter<T> { }

        public class Parameter : Attribute
        {
            public Parameter(Type oType, params string[] astrArguments)
            {
                Type = oType;
                Arguments = astrArguments;
            }
            public Type Type { get; }
            public string[] Arguments { get; }
        }

        public class FloatBounds : Attribute
        {
            public FloatBounds(float fMin, float fMax, bool bMinFlag, bool bMaxFlag)
            {
                Min = fMin;
                Max = fMax;
                MinFlag = bMinFlag;
                MaxFlag = bMaxFlag;
            }
            public float Min { get; }
            public float Max { get; }
            public bool MinFlag { get; }
            public bool MaxFlag { get; }
        }
    }
}
