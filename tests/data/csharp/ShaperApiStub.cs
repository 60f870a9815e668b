// The members of the app library that generated shaper wrappers call, with empty bodies:
// enough to compile the generated classes against.
using System;
using System.Numerics;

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

	public class Operand { }
	public class DensityField { }
	public class Geometry { }
	public class Assembly { }
	public class Lattice { }
	public class OrientedPointCloud { }
	public class UVMap { }

	public class APIException : Exception
	{
		public APIException(string strMessage) : base(strMessage) { }
	}

	public static class API
	{
		public static void ClearThreadError() { }
		public static bool bExceptionsEnabled() { return false; }
		public static string strLastError() { return ""; }
	}

	public class ShaperInstance
	{
		public bool bSetParameterValue(int nIndex, bool bValue) { return true; }
		public bool bSetParameterValue(int nIndex, int iValue) { return true; }
		public bool bSetParameterValue(int nIndex, double dValue) { return true; }
		public bool bSetParameterValue(int nIndex, string strValue) { return true; }
		public bool bSetParameterValue(int nIndex, Vector3 vecValue) { return true; }
		public bool bSetParameterValue(int nIndex, Operand oValue) { return true; }
		public bool bSetParameterValue(int nIndex, DensityField oValue) { return true; }
		public bool bSetParameterValue(int nIndex, Geometry oValue) { return true; }
		public bool bSetParameterValue(int nIndex, Assembly oValue) { return true; }
		public bool bSetParameterValue(int nIndex, Lattice oValue) { return true; }
		public bool bSetParameterValue(int nIndex, OrientedPointCloud oValue) { return true; }
		public bool bSetParameterValue(int nIndex, UVMap oValue) { return true; }
		public bool bProduceResult() { return true; }
		public Operand oGetOperandReturn(int nIndex) { return null; }
		public DensityField oGetDensityReturn(int nIndex) { return null; }
		public Geometry oGetGeometryReturn(int nIndex) { return null; }
		public Lattice oGetLatticeReturn(int nIndex) { return null; }
		public Assembly oGetAssemblyReturn(int nIndex) { return null; }
		public UVMap oGetMapReturn(int nIndex) { return null; }
		public OrientedPointCloud oGetOrientedPointCloudReturn(int nIndex) { return null; }
	}

	public static class ShaperInterface
	{
		public static ShaperInstance oGetShaperInstance(string strName) { return new ShaperInstance(); }
	}

	public static class Attributes
	{
		public class Creation : Attribute { }
		public class Modifier : Attribute { }
		public class Export : Attribute { }
		public class FileParameter { }
		public class StringEnumParameter<T> { }

		public class Parameter : Attribute
		{
			public Parameter(Type oType, params string[] astrArguments) { }
		}

		public class FloatBounds : Attribute
		{
			public FloatBounds(float fMin, float fMax, bool bMinFlag, bool bMaxFlag) { }
		}
	}
}
