using System;
using System.Numerics;

namespace Kv
{
	//---------
	// Filters
	//---------

	public static partial class Adhesion
	{
		/** <summary>Increases the adhesion of `denInput` to the build plate by filling minute imperfections and irregularities on the bottom surface of the object.<br/>`fHeight` - the maximum height in millimeters from the build plate where the algorithm will have an effect. Will be rounded to the nearest voxel.<br/>`fPlaneHeight` - height of the plane to which the object should adhere in millimeters. Will be rounded to the nearest voxel.<br/>`bRelative` - if true, `fHeight` and `fPlaneHeight` are treated as relative to the bottom of the input field's bounding box, otherwise they are absolute coordinates.</summary> */
		public static void Run(out DensityField denReturn0, DensityField denInput, double fHeight = 1, double fPlaneHeight = 0, bool bRelative = false)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("Adhesion");
			oInst.bSetParameterValue(0, denInput);
			oInst.bSetParameterValue(1, fHeight);
			oInst.bSetParameterValue(2, fPlaneHeight);
			oInst.bSetParameterValue(3, bRelative);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				denReturn0 = null;
				return;
			}
			denReturn0 = oInst.oGetDensityReturn(0);
		}
	}

	public static partial class Align
	{
		/** <summary>Aligns the input assembly based on a particular algorithm or a provided 'up' vector. `asmInput` - the input assembly to be aligned.<br/>`strAlignment` - can be `auto` in which case the alignment specified in the material profile will be used, or one of the following:<br/>A vector definition, which is the desired 'up' direction, `none` for the object's original rotation, `stability` to maximize the object's stability on the build plate, `overhangs` to minimize overhangs, `planeOrMinZ` to maximize adhesion or if that's not possible, minimize the object's Z dimension, `maxZ` to maximize the object's Z dimension, `minZ` to minimize the object's Z dimension, `concaveUp` to orient cup-like objects with the open (concave) side up or to minimize their Z dimension if that's not possible, `concaveUpMaxZ` to do the same, but to maximize the Z dimension instead if the concave direction can't be determined, or `dental2D` to orient U-shaped objects with the open side in the Y- direction.<br/>Note that some alignments (i.e. `center` or `dental2D`) can be combined with others in multiple subsequent Align() recipe steps.<br/></summary> */
		[Attributes.Modifier]
		public static void Run(out Assembly asmReturn0, Assembly asmInput, string strAlignment = "auto")
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("Align");
			oInst.bSetParameterValue(0, asmInput);
			oInst.bSetParameterValue(1, strAlignment);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				asmReturn0 = null;
				return;
			}
			asmReturn0 = oInst.oGetAssemblyReturn(0);
		}
	}

	public static partial class Antialias
	{
		/** <summary>Attempts to reduce aliasing originating from the voxelization of features which are below the Nyquist limit. Visually, the aliasing looks like little isolated specks, usually near concave edges, or step-like artifacts on thin convex edges.</summary> */
		[Attributes.Modifier]
		public static void Run(out DensityField denReturn0, DensityField denInput)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("Antialias");
			oInst.bSetParameterValue(0, denInput);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				denReturn0 = null;
				return;
			}
			denReturn0 = oInst.oGetDensityReturn(0);
		}
	}

	public static partial class ApplyPostTransformation
	{
		/** <summary>Applies any post-voxelization translations and rotations to the density.<br/>`denInput` - input density field.<br/></summary> */
		public static void Run(out DensityField denReturn0, DensityField denInput)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("ApplyPostTransformation");
			oInst.bSetParameterValue(0, denInput);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				denReturn0 = null;
				return;
			}
			denReturn0 = oInst.oGetDensityReturn(0);
		}
	}

	public static partial class AutoOrient
	{
		/** <summary>This shaper is not documented yet.</summary> */
		[Attributes.Modifier]
		public static void Run(out Geometry geoReturn0, Geometry geoInput)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("AutoOrient");
			oInst.bSetParameterValue(0, geoInput);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				geoReturn0 = null;
				return;
			}
			geoReturn0 = oInst.oGetGeometryReturn(0);
		}

		/** <summary>This shaper is not documented yet.</summary> */
		[Attributes.Modifier]
		public static void Run(out Assembly asmReturn0, Assembly geoInput)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("AutoOrient");
			oInst.bSetParameterValue(0, geoInput);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				asmReturn0 = null;
				return;
			}
			asmReturn0 = oInst.oGetAssemblyReturn(0);
		}

		/** <summary>This shaper is not documented yet.</summary> */
		[Attributes.Modifier]
		public static void Run(out Lattice latReturn0, Lattice geoInput)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("AutoOrient");
			oInst.bSetParameterValue(0, geoInput);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				latReturn0 = null;
				return;
			}
			latReturn0 = oInst.oGetLatticeReturn(0);
		}

		/** <summary>This shaper is not documented yet.</summary> */
		[Attributes.Modifier]
		public static void Run(out OrientedPointCloud cldReturn0, OrientedPointCloud geoInput)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("AutoOrient");
			oInst.bSetParameterValue(0, geoInput);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				cldReturn0 = null;
				return;
			}
			cldReturn0 = oInst.oGetOrientedPointCloudReturn(0);
		}
	}

	public static partial class AxisAlignedEmboss
	{
		/** <summary>Embosses (or engraves) the image `mapMap` on the surface of `denInput`.<br/>This version of the algorithm works only if the projection direction of the map is aligned to an axis.<br/>`fEmbossDepth` - the overall magnitude of the effect. Positive values make the image protrude out of the object, negative values engrave into the object.</summary> */
		public static void Run(out DensityField denReturn0, DensityField denInput, UVMap mapMap, double fEmbossDepth = 0)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("AxisAlignedEmboss");
			oInst.bSetParameterValue(0, denInput);
			oInst.bSetParameterValue(1, mapMap);
			oInst.bSetParameterValue(2, fEmbossDepth);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				denReturn0 = null;
				return;
			}
			denReturn0 = oInst.oGetDensityReturn(0);
		}
	}

	public static partial class AxisAlignedExtrudeImage
	{
		/** <summary>Creates a density field by extruding `mapInput`. Similar to AxisAlignedEmboss.<br/>The output's size and position depends on the map. Margins can be specified to extend or shrink the output.<br/>To include repeats of the input map, positive margins should be used.<br/>`mapInput` - the image to be extruded.<br/>`fExtrudeLength` - the length of the extrusion in mm. Cannot be negative.<br/>`fOutputMarginTop` - the margin at the top in mm.<br/>`fOutputMarginBottom` - the margin at the bottom in mm.<br/>`fOutputMarginLeft` - the margin at the left in mm.<br/>`fOutputMarginRight` - the margin at the right in mm.</summary> */
		public static void Run(out DensityField denReturn0, UVMap mapMap, [Attributes.FloatBounds((float)0, (float)3.40282e+38, true, false)] double fExtrudeLength = 0, double fOutputMarginTop = 0, double fOutputMarginBottom = 0, double fOutputMarginLeft = 0, double fOutputMarginRight = 0)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("AxisAlignedExtrudeImage");
			oInst.bSetParameterValue(0, mapMap);
			oInst.bSetParameterValue(1, fExtrudeLength);
			oInst.bSetParameterValue(2, fOutputMarginTop);
			oInst.bSetParameterValue(3, fOutputMarginBottom);
			oInst.bSetParameterValue(4, fOutputMarginLeft);
			oInst.bSetParameterValue(5, fOutputMarginRight);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				denReturn0 = null;
				return;
			}
			denReturn0 = oInst.oGetDensityReturn(0);
		}
	}

	public static partial class Boolean
	{
		/** <summary>Performs the Boolean operation `strBooleanOp` on the density fields `denInput1` and `denInput2`.Valid operations are `union`, `difference`, `intersection`, `exclusion` and `differenceSmooth`.</summary> */
		public static void Run(out DensityField denReturn0, DensityField denInput1, DensityField denInput2, Kv.BooleanOp eBooleanOp = Kv.BooleanOp.BOOLEAN_UNION)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("Boolean");
			oInst.bSetParameterValue(0, denInput1);
			oInst.bSetParameterValue(1, denInput2);
			oInst.bSetParameterValue(2, (int) eBooleanOp);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				denReturn0 = null;
				return;
			}
			denReturn0 = oInst.oGetDensityReturn(0);
		}
	}

	public static partial class Center
	{
		/** <summary>Repositions the density `denInput` to the center of the build plane.</summary> */
		[Attributes.Modifier]
		public static void Run(out DensityField denReturn0, DensityField denInput)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("Center");
			oInst.bSetParameterValue(0, denInput);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				denReturn0 = null;
				return;
			}
			denReturn0 = oInst.oGetDensityReturn(0);
		}
	}

	public static partial class DistributePointsOnMap
	{
		/** <summary>Distributes N points randomly on an image map so that they don't collide. Their radius is be modulated by the values from the map.<br/>`mapMap` is the input map which specifies both the overall area where points are distributed, as well as their radii.<br/>`iPoints` is the number of points to distribute.<br/>`fMinRelRadius` is the relative point radius corresponding to minimal (zero) map values.<br/>`fMaxRelRadius` is the relative point radius corresponding to maximal (1) map values.<br/>`iIterations` specifies the number of iterations for the calculation. This should be in the thousands for best results.</summary> */
		public static void Run(out Lattice latReturn0, UVMap mapMap, int iPoints = 500, double fMinRelRadius = 0.1, double fMaxRelRadius = 0.5, int iIterations = 10000)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("DistributePointsOnMap");
			oInst.bSetParameterValue(0, mapMap);
			oInst.bSetParameterValue(1, iPoints);
			oInst.bSetParameterValue(2, fMinRelRadius);
			oInst.bSetParameterValue(3, fMaxRelRadius);
			oInst.bSetParameterValue(4, iIterations);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				latReturn0 = null;
				return;
			}
			latReturn0 = oInst.oGetLatticeReturn(0);
		}
	}

	public static partial class DistributePointsOnSurface
	{
		/** <summary>Distributes points on the surface of the `denInput` density field, with an optional mask (`denMask`). The mask doesn't have to be watertight, and it can either intersect `denInput` or be a smaller part of it.<br/>`fMinDistance` - minimum distance between points.<br/>`fNormalSmoothing` - smoothing factor for surface normals, ranging from 0 to 1.</summary> */
		public static void Run(out Lattice latReturn0, DensityField denInput, double fMinDistance = 1, DensityField denMask = null, double fNormalSmoothing = 0.1)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("DistributePointsOnSurface");
			oInst.bSetParameterValue(0, denInput);
			oInst.bSetParameterValue(1, fMinDistance);
			if (denMask != null)
				oInst.bSetParameterValue(2, denMask);
			oInst.bSetParameterValue(3, fNormalSmoothing);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				latReturn0 = null;
				return;
			}
			latReturn0 = oInst.oGetLatticeReturn(0);
		}
	}

	public static partial class EmbossImage
	{
		/** <summary>Embosses (or engraves) the image `mapMap` on the surface of `denInput`.<br/>`EmbossImage` works well with height maps, textures, and other images containing smooth gradients.<br/>For a similar shaper optimized for straight extrusion of black & white images, see `ExtrudeSurface`.`denInput` - the input density field.<br/>`mapMap` - the map that's interpreted as a height map.<br/>`fEmbossDepth` - the overall magnitude of the effect. Positive values make the image protrude out of the object, negative values engrave into the object.</summary> */
		public static void Run(out DensityField denReturn0, DensityField denInput, UVMap mapMap, double fEmbossDepth = 0)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("EmbossImage");
			oInst.bSetParameterValue(0, denInput);
			oInst.bSetParameterValue(1, mapMap);
			oInst.bSetParameterValue(2, fEmbossDepth);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				denReturn0 = null;
				return;
			}
			denReturn0 = oInst.oGetDensityReturn(0);
		}
	}

	public static partial class ExtrudeImage
	{
		/** <summary>Creates a density field by extruding `mapInput` to the specified length.<br/>`mapInput` - the image to be extruded.<br/>`fLength` - the length of the extrusion in mm.</summary> */
		public static void Run(out DensityField denReturn0, UVMap mapInput, double fLength = 0)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("ExtrudeImage");
			oInst.bSetParameterValue(0, mapInput);
			oInst.bSetParameterValue(1, fLength);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				denReturn0 = null;
				return;
			}
			denReturn0 = oInst.oGetDensityReturn(0);
		}
	}

	public static partial class ExtrudeSurface
	{
		/** <summary>Extrudes the surface of `denInput` by `fExtrudeDepth` in the projection direction of `mapMap`.<br/>The extrusion is masked by the contents of `mapMap`.<br/>Unlike `EmbossImage`, this shaper produces straight vertical walls, but doesn't work well with textures or other images containing smooth gradients.<br/>`denInput` - the input density field.<br/>`mapMap` - the map that controls the extrusion direction and provides the mask.<br/>`fExtrudeDepth` - the extrusion length. Positive values extrude outward, negative inward.</summary> */
		public static void Run(out DensityField denReturn0, DensityField denInput, UVMap mapMap, double fExtrudeDepth = 0)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("ExtrudeSurface");
			oInst.bSetParameterValue(0, denInput);
			oInst.bSetParameterValue(1, mapMap);
			oInst.bSetParameterValue(2, fExtrudeDepth);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				denReturn0 = null;
				return;
			}
			denReturn0 = oInst.oGetDensityReturn(0);
		}
	}

	public static partial class FillCavities
	{
		/** <summary>Fills all fully-enclosed cavities in the input density field `denInput`.</summary> */
		[Attributes.Modifier]
		public static void Run(out DensityField denReturn0, DensityField denInput)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("FillCavities");
			oInst.bSetParameterValue(0, denInput);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				denReturn0 = null;
				return;
			}
			denReturn0 = oInst.oGetDensityReturn(0);
		}
	}

	public static partial class FitMapToObject
	{
		/** <summary>Fits the image map `mapInput` to the specified reference object `op`.<br/>`mapInput` - the image map to be fitted<br/>`op` - reference object</summary> */
		public static void Run(out UVMap mapReturn0, UVMap mapInput, Assembly op)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("FitMapToObject");
			oInst.bSetParameterValue(0, mapInput);
			oInst.bSetParameterValue(1, op);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				mapReturn0 = null;
				return;
			}
			mapReturn0 = oInst.oGetMapReturn(0);
		}

		/** <summary>Fits the image map `mapInput` to the specified reference object `op`.<br/>`mapInput` - the image map to be fitted<br/>`op` - reference object</summary> */
		public static void Run(out UVMap mapReturn0, UVMap mapInput, Lattice op)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("FitMapToObject");
			oInst.bSetParameterValue(0, mapInput);
			oInst.bSetParameterValue(1, op);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				mapReturn0 = null;
				return;
			}
			mapReturn0 = oInst.oGetMapReturn(0);
		}

		/** <summary>Fits the image map `mapInput` to the specified reference object `op`.<br/>`mapInput` - the image map to be fitted<br/>`op` - reference object</summary> */
		public static void Run(out UVMap mapReturn0, UVMap mapInput, DensityField op)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("FitMapToObject");
			oInst.bSetParameterValue(0, mapInput);
			oInst.bSetParameterValue(1, op);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				mapReturn0 = null;
				return;
			}
			mapReturn0 = oInst.oGetMapReturn(0);
		}

		/** <summary>Fits the image map `mapInput` to the specified reference object `op`.<br/>`mapInput` - the image map to be fitted<br/>`op` - reference object</summary> */
		public static void Run(out UVMap mapReturn0, UVMap mapInput, UVMap op)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("FitMapToObject");
			oInst.bSetParameterValue(0, mapInput);
			oInst.bSetParameterValue(1, op);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				mapReturn0 = null;
				return;
			}
			mapReturn0 = oInst.oGetMapReturn(0);
		}
	}

	public static partial class FixGradients
	{
		/** <summary>Restore distance gradients in a density field. Note that this will not reduce aliasing, but it will prevent certain types of faults in subsequent shapers.</summary> */
		public static void Run(out DensityField denReturn0, DensityField denInput)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("FixGradients");
			oInst.bSetParameterValue(0, denInput);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				denReturn0 = null;
				return;
			}
			denReturn0 = oInst.oGetDensityReturn(0);
		}
	}

	public static partial class GrowFromPoints
	{
		/** <summary>Grows a plant-like structure from points in the lattice `latPoints`, until it fills the volume specified by `denBoundingVolume`.<br/>`fBaseDiameter` and `fTipDiameter` specify the diameter of the branches at the base and tip respectively.<br/>`fBaseStiffness` controls the stiffness of branches just when they are created (with higher values meaning stiffer), while `fStiffnessFalloff` specified how quickly the stiffness is reduced as the branch grows (e.g. 0.5 = reduction by half after each step).<br/>`fMinBranchingDistance` is the minimum distance between neighbor branches at which branching occurs.<br/>`iSubBranches` is the number of sub-branches created each time branching occurs.<br/>`fSubBranchAngle` is the angle in degrees of the sub-branches relative to the original growing direction of the parent branch.<br/>`bContinueMainBranch` specified whether the main (parent) branch will continue growing after sub-branches are created from it.</summary> */
		[Attributes.Modifier]
		public static void Run(out Lattice latReturn0, DensityField denGrowFrom, Lattice latPoints, DensityField denBoundingVolume, double fBaseDiameter = 0.1, double fTipDiameter = 0.5, double fBaseStiffness = 0, double fStiffnessFalloff = 0.5, double fMinBranchingDistance = 0.1, int iSubBranches = 10, double fSubBranchAngle = 45, bool bContinueMainBranch = true)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("GrowFromPoints");
			oInst.bSetParameterValue(0, denGrowFrom);
			oInst.bSetParameterValue(1, latPoints);
			oInst.bSetParameterValue(2, denBoundingVolume);
			oInst.bSetParameterValue(3, fBaseDiameter);
			oInst.bSetParameterValue(4, fTipDiameter);
			oInst.bSetParameterValue(5, fBaseStiffness);
			oInst.bSetParameterValue(6, fStiffnessFalloff);
			oInst.bSetParameterValue(7, fMinBranchingDistance);
			oInst.bSetParameterValue(8, iSubBranches);
			oInst.bSetParameterValue(9, fSubBranchAngle);
			oInst.bSetParameterValue(10, bContinueMainBranch);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				latReturn0 = null;
				return;
			}
			latReturn0 = oInst.oGetLatticeReturn(0);
		}
	}

	public static partial class HeightTransition
	{
		/** <summary>Creates a transition from an object's top and bottom surfaces to flat planes over an area of the specified width, using an easing function.<br/>`denInput` - the input field to be processed.<br/>`vecP1` - first point on the transition line.<br/>`vecP2` - second point on the transition line.<br/>`fWidth` - width of the transition area, which begins on the line specified by `P1` and `P2`.<br/>`fTopHeight` - height to which the top surface transitions.<br/>`fBottomHeight` - height to which the bottom surface transitions.<br/>`strEasingFn` - (optional) easing function that influences the shape of the transition area. The default is `EaseInOutPerlin`.<br/>`bPreserveSlopes` - (optional) if enabled, the algorithm tries to preserve existing gradients in the density field. This results in smoother slopes, but can leave unwanted artifacts on flat planes.</summary> */
		public static void Run(out DensityField denReturn0, DensityField denInput, Vector3? vecP1 = null, Vector3? vecP2 = null, double fWidth = 10, double fTopHeight = 10, double fBottomHeight = 0, string strEasing = "EaseInOutPerlin", bool bPreserveSlopes = true)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("HeightTransition");
			oInst.bSetParameterValue(0, denInput);
			oInst.bSetParameterValue(1, vecP1 != null ? (Vector3)vecP1 : new Vector3(0f,0f,0f));
			oInst.bSetParameterValue(2, vecP2 != null ? (Vector3)vecP2 : new Vector3(0f,0f,0f));
			oInst.bSetParameterValue(3, fWidth);
			oInst.bSetParameterValue(4, fTopHeight);
			oInst.bSetParameterValue(5, fBottomHeight);
			oInst.bSetParameterValue(6, strEasing);
			oInst.bSetParameterValue(7, bPreserveSlopes);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				denReturn0 = null;
				return;
			}
			denReturn0 = oInst.oGetDensityReturn(0);
		}
	}

	public static partial class KeepLargestSolid
	{
		/** <summary>Keeps only the largest connected solid in `denInput`, removing every smaller solid.</summary> */
		[Attributes.Modifier]
		public static void Run(out DensityField denReturn0, DensityField denInput)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("KeepLargestSolid");
			oInst.bSetParameterValue(0, denInput);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				denReturn0 = null;
				return;
			}
			denReturn0 = oInst.oGetDensityReturn(0);
		}
	}

	public static partial class LatticeFill
	{
		/** <summary>Creates copies of `latInput` to cover the entire volume of `denFill`.<br/>`fScale` - the scale factor of the lattice element.</summary> */
		[Attributes.Modifier]
		public static void Run(out Lattice latReturn0, Lattice latInput, DensityField denFill, double fScale = 1)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("LatticeFill");
			oInst.bSetParameterValue(0, latInput);
			oInst.bSetParameterValue(1, denFill);
			oInst.bSetParameterValue(2, fScale);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				latReturn0 = null;
				return;
			}
			latReturn0 = oInst.oGetLatticeReturn(0);
		}
	}

	public static partial class LatticeFillAdaptive
	{
		/** <summary>Creates copies of `latInput` to cover the entire volume of `denFill`. The lattice grid is then distorted to fit the surface of the object.<br/>`fScale` - the scale factor of the lattice element.<br/>`fAntiAlias` (from 0 to 1) - specifies how much of a cell has to be filled with solid matter in order for a lattice copy to be placed there.<br/>`bWeld` - controls whether cell edges with lengths below 25% of cell size should be collapsed into points, creating wedge-like cells.</summary> */
		[Attributes.Modifier]
		public static void Run(out Lattice latReturn0, Lattice latInput, DensityField denFill, double fScale = 1, double fAntiAlias = 0.8, bool bWeld = true)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("LatticeFillAdaptive");
			oInst.bSetParameterValue(0, latInput);
			oInst.bSetParameterValue(1, denFill);
			oInst.bSetParameterValue(2, fScale);
			oInst.bSetParameterValue(3, fAntiAlias);
			oInst.bSetParameterValue(4, bWeld);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				latReturn0 = null;
				return;
			}
			latReturn0 = oInst.oGetLatticeReturn(0);
		}
	}

	public static partial class LatticeMerge
	{
		/** <summary>This shaper modifies the lattice `latMovable` so that it connects to `latStatic` if the some nodes of both lattices are within `fWeldDistance`. Other points of `latMovable` that are within `fFalloffDistance` of the merged points are also moved, depending on the distance. The two lattices are then merged into one.</summary> */
		[Attributes.Modifier]
		public static void Run(out Lattice latReturn0, Lattice latStatic, Lattice latMovable, double fWeldDistance = 1, double fFalloffDistance = 1)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("LatticeMerge");
			oInst.bSetParameterValue(0, latStatic);
			oInst.bSetParameterValue(1, latMovable);
			oInst.bSetParameterValue(2, fWeldDistance);
			oInst.bSetParameterValue(3, fFalloffDistance);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				latReturn0 = null;
				return;
			}
			latReturn0 = oInst.oGetLatticeReturn(0);
		}
	}

	public static partial class LatticePrune
	{
		/** <summary>Trims off all open ended segments from `latInput`.<br/>`fWeldDistance` - before trimming, all lattice beams are connected together if their ends are within this distance in mm.</summary> */
		[Attributes.Modifier]
		public static void Run(out Lattice latReturn0, Lattice latInput, double fWeldDistance = 0.1)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("LatticePrune");
			oInst.bSetParameterValue(0, latInput);
			oInst.bSetParameterValue(1, fWeldDistance);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				latReturn0 = null;
				return;
			}
			latReturn0 = oInst.oGetLatticeReturn(0);
		}
	}

	public static partial class Merge
	{
		/** <summary>Smoothly merges the two input fields `denInput1` and `denInput2` wherever they are closer to each other than `fDistance` mm.</summary> */
		public static void Run(out DensityField denReturn0, DensityField denInput1, DensityField denInput2, [Attributes.FloatBounds((float)0, (float)3.40282e+38, false, false)] double fDistance = 0)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("Merge");
			oInst.bSetParameterValue(0, denInput1);
			oInst.bSetParameterValue(1, denInput2);
			oInst.bSetParameterValue(2, fDistance);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				denReturn0 = null;
				return;
			}
			denReturn0 = oInst.oGetDensityReturn(0);
		}
	}

	public static partial class Mirror
	{
		/** <summary>Mirrors the input density field along the specified axes.<br/>`bMirrorX` - mirror in the direction of the X axis.<br/>`bMirrorY` - mirror in the direction of the Y axis.<br/>`bMirrorZ` - mirror in the direction of the Z axis.<br/></summary> */
		[Attributes.Modifier]
		public static void Run(out DensityField denReturn0, DensityField denInput, bool bMirrorX = true, bool bMirrorY = true, bool bMirrorZ = true)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("Mirror");
			oInst.bSetParameterValue(0, denInput);
			oInst.bSetParameterValue(1, bMirrorX);
			oInst.bSetParameterValue(2, bMirrorY);
			oInst.bSetParameterValue(3, bMirrorZ);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				denReturn0 = null;
				return;
			}
			denReturn0 = oInst.oGetDensityReturn(0);
		}
	}

	public static partial class ObjectsAtPoints
	{
		/** <summary>Distributes copies of an object at points in space.<br/>`latPoints` - lattice object containing points to be used as placement sites. For correct function of this shaper, the points should have a direction (i.e. surface normal) vector.<br/>`asmObject` - object to be distributed.<br/>`strOrientationMode` - can be `none`, `minimal`, `axis` or `random`. In each case except `none`, the object's Z axis is oriented along the normal vector of each point.With `minimal` orientation, the other two axes are rotated as little as possible. With `axis` orientation, the other two axes are rotated to form a radial symmetry around the axis. With `random` orientation, the other two axes are oriented randomly.<br/>`strSymmetryAxis` - axis name (i.e. Z) or a vector definition. Can be left blank for orientations other than `axis`.</summary> */
		public static void Run(out DensityField denReturn0, Lattice latPoints, Assembly asmObject, string strOrientationMode = "none", string strSymmetryAxis = "Z+")
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("ObjectsAtPoints");
			oInst.bSetParameterValue(0, latPoints);
			oInst.bSetParameterValue(1, asmObject);
			oInst.bSetParameterValue(2, strOrientationMode);
			oInst.bSetParameterValue(3, strSymmetryAxis);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				denReturn0 = null;
				return;
			}
			denReturn0 = oInst.oGetDensityReturn(0);
		}
	}

	public static partial class Offset
	{
		/** <summary>Offsets the surface of the input density field in or out by the specified distance in mm.</summary> */
		[Attributes.Modifier]
		public static void Run(out DensityField denReturn0, DensityField denInput, double fDistance = 0)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("Offset");
			oInst.bSetParameterValue(0, denInput);
			oInst.bSetParameterValue(1, fDistance);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				denReturn0 = null;
				return;
			}
			denReturn0 = oInst.oGetDensityReturn(0);
		}
	}

	public static partial class OffsetVariableZ
	{
		/** <summary>Like Offset, but the offset distance varies linearly along Z. The transition is confined to a normalized sub-range `[fTransitionStart, fTransitionEnd]` of the bbox Z extent (defaults 0..1 = full span). Below the start the offset is held at `fDistanceBottom`; above the end it is held at `fDistanceTop`; between, it lerps. Mixed signs are allowed and produce a hybrid expand-at-one-end contract-at-the-other-end result via a split-and-merge of two chamfer passes (~2x slower).</summary> */
		[Attributes.Modifier]
		public static void Run(out DensityField denReturn0, DensityField denInput, double fDistanceBottom = 0, double fDistanceTop = 0, [Attributes.FloatBounds((float)0, (float)1, false, false)] double fTransitionStart = 0, [Attributes.FloatBounds((float)0, (float)1, false, false)] double fTransitionEnd = 1)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("OffsetVariableZ");
			oInst.bSetParameterValue(0, denInput);
			oInst.bSetParameterValue(1, fDistanceBottom);
			oInst.bSetParameterValue(2, fDistanceTop);
			oInst.bSetParameterValue(3, fTransitionStart);
			oInst.bSetParameterValue(4, fTransitionEnd);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				denReturn0 = null;
				return;
			}
			denReturn0 = oInst.oGetDensityReturn(0);
		}
	}

	public static partial class OffsetXY
	{
		/** <summary>Offsets the surface of the input density field in or out in the XY plane, by the specified distance in mm.</summary> */
		public static void Run(out DensityField denReturn0, DensityField denInput, double fDistance = 0)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("OffsetXY");
			oInst.bSetParameterValue(0, denInput);
			oInst.bSetParameterValue(1, fDistance);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				denReturn0 = null;
				return;
			}
			denReturn0 = oInst.oGetDensityReturn(0);
		}
	}

	public static partial class OffsetZ
	{
		/** <summary>Offsets the surface of the input density field along the Z axis only, by the specified distance in mm. `nDirection`: 0 = Both (extrude up and down by fDistance), 1 = Z+ only (grow upward), 2 = Z- only (grow downward).</summary> */
		public static void Run(out DensityField denReturn0, DensityField denInput, double fDistance = 0, int nDirection = 0)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("OffsetZ");
			oInst.bSetParameterValue(0, denInput);
			oInst.bSetParameterValue(1, fDistance);
			oInst.bSetParameterValue(2, nDirection);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				denReturn0 = null;
				return;
			}
			denReturn0 = oInst.oGetDensityReturn(0);
		}
	}

	public static partial class Open3MFFile
	{
		/** <summary>Opens a 3MF file and returns it as an assembly.</summary> */
		public static void Run(out Assembly asmReturn0, [Attributes.Parameter(typeof(Attributes.FileParameter))] string strFileName)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("Open3MFFile");
			oInst.bSetParameterValue(0, strFileName);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				asmReturn0 = null;
				return;
			}
			asmReturn0 = oInst.oGetAssemblyReturn(0);
		}
	}

	public static partial class OpenImageFile
	{
		/** <summary>Opens an image file in one of the supported formats, and returns its contents as an image map.<br/>All parameters except for `strFileName` are optional.<br/>`strFileName` - the name of the file to be loaded.<br/>`strChannel` - which channel of the image should be used as the map value. Possible choices are `red`, `green`, `blue`, `alpha`, `luma` and `auto`.<br/>`bInvert` - invert the image, i.e. treat white as zero.<br/>`fBackgroundValue` - value from 0.0 to 1.0 for areas where the image data is not defined.<br/></summary> */
		public static void Run(out UVMap mapReturn0, [Attributes.Parameter(typeof(Attributes.FileParameter))] string strFileName, string strChannel = "auto", bool bInvert = false, double fBackgroundValue = 0)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("OpenImageFile");
			oInst.bSetParameterValue(0, strFileName);
			oInst.bSetParameterValue(1, strChannel);
			oInst.bSetParameterValue(2, bInvert);
			oInst.bSetParameterValue(3, fBackgroundValue);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				mapReturn0 = null;
				return;
			}
			mapReturn0 = oInst.oGetMapReturn(0);
		}
	}

	public static partial class OpenModelFile
	{
		/** <summary>Opens a model file in one of the supported formats (`.dxf`, `.obj`, `.stl`, `.step`), and returns its contents as geometry.<br/>`strFileName` - the name of the file to be loaded.<br/>`strOpenMeshPolicy` - what should be done with non-watertight (open) meshes. The options are `strict`, `reject`, `closefuzzy`, `fuzzy`, `keep` and `close`.<br/>`strNonManifoldPolicy` - what should happen with non-manifold meshes. The options are `reject`, `keep` and `fuzzy`.<br/>`fVoxelizationBias` - bias (offset) to be applied during voxelization. Positive values mean out, negative in. A positive bias is required for correct voxelization of open meshes.<br/>`strWeldingMode` - algorithm used for welding (de-duplication). Can be left blank. The options are `vertex` and `edge`, where vertex is more aggressive.<br/>`strCavityPolicy` - How cavities are treated. Options are `fill`, `normals` and `heuristic` (default).</summary> */
		[Attributes.Creation]
		public static void Run(out Geometry geoReturn0, [Attributes.Parameter(typeof(Attributes.FileParameter))] string strFileName, string strOpenMeshPolicy = "keep", string strNonManifoldPolicy = "keep", double fVoxelizationBias = 0, string strWeldingMode = "edge", string strCavityPolicy = "heuristic")
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("OpenModelFile");
			oInst.bSetParameterValue(0, strFileName);
			oInst.bSetParameterValue(1, strOpenMeshPolicy);
			oInst.bSetParameterValue(2, strNonManifoldPolicy);
			oInst.bSetParameterValue(3, fVoxelizationBias);
			oInst.bSetParameterValue(4, strWeldingMode);
			oInst.bSetParameterValue(5, strCavityPolicy);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				geoReturn0 = null;
				return;
			}
			geoReturn0 = oInst.oGetGeometryReturn(0);
		}

		/** <summary>Opens a model file in one of the supported formats (`.dxf`, `.obj`, `.stl`, `.step`), and returns its contents as geometry.<br/>`strFileName` - the name of the file to be loaded.<br/>`strOpenMeshPolicy` - what should be done with non-watertight (open) meshes. The options are `strict`, `reject`, `closefuzzy`, `fuzzy`, `keep` and `close`.<br/>`strNonManifoldPolicy` - what should happen with non-manifold meshes. The options are `reject`, `keep` and `fuzzy`.<br/>`fVoxelizationBias` - bias (offset) to be applied during voxelization. Positive values mean out, negative in. A positive bias is required for correct voxelization of open meshes.<br/>`strWeldingMode` - algorithm used for welding (de-duplication). Can be left blank. The options are `vertex` and `edge`, where vertex is more aggressive.<br/>`strCavityPolicy` - How cavities are treated. Options are `fill`, `normals` and `heuristic` (default).</summary> */
		[Attributes.Creation]
		public static void Run(out Assembly asmReturn0, [Attributes.Parameter(typeof(Attributes.FileParameter))] string strFileName, string strOpenMeshPolicy = "keep", string strNonManifoldPolicy = "keep", double fVoxelizationBias = 0, string strWeldingMode = "edge", string strCavityPolicy = "heuristic")
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("OpenModelFile");
			oInst.bSetParameterValue(0, strFileName);
			oInst.bSetParameterValue(1, strOpenMeshPolicy);
			oInst.bSetParameterValue(2, strNonManifoldPolicy);
			oInst.bSetParameterValue(3, fVoxelizationBias);
			oInst.bSetParameterValue(4, strWeldingMode);
			oInst.bSetParameterValue(5, strCavityPolicy);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				asmReturn0 = null;
				return;
			}
			asmReturn0 = oInst.oGetAssemblyReturn(0);
		}

		/** <summary>Opens a model file in one of the supported formats (`.dxf`, `.obj`, `.stl`, `.step`), and returns its contents as geometry.<br/>`strFileName` - the name of the file to be loaded.<br/>`strOpenMeshPolicy` - what should be done with non-watertight (open) meshes. The options are `strict`, `reject`, `closefuzzy`, `fuzzy`, `keep` and `close`.<br/>`strNonManifoldPolicy` - what should happen with non-manifold meshes. The options are `reject`, `keep` and `fuzzy`.<br/>`fVoxelizationBias` - bias (offset) to be applied during voxelization. Positive values mean out, negative in. A positive bias is required for correct voxelization of open meshes.<br/>`strWeldingMode` - algorithm used for welding (de-duplication). Can be left blank. The options are `vertex` and `edge`, where vertex is more aggressive.<br/>`strCavityPolicy` - How cavities are treated. Options are `fill`, `normals` and `heuristic` (default).</summary> */
		[Attributes.Creation]
		public static void Run(out Lattice latReturn0, [Attributes.Parameter(typeof(Attributes.FileParameter), "LatticeFile", ".dxf")] string strFileName, string strOpenMeshPolicy = "keep", string strNonManifoldPolicy = "keep", double fVoxelizationBias = 0, string strWeldingMode = "edge", string strCavityPolicy = "heuristic")
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("OpenModelFile");
			oInst.bSetParameterValue(0, strFileName);
			oInst.bSetParameterValue(1, strOpenMeshPolicy);
			oInst.bSetParameterValue(2, strNonManifoldPolicy);
			oInst.bSetParameterValue(3, fVoxelizationBias);
			oInst.bSetParameterValue(4, strWeldingMode);
			oInst.bSetParameterValue(5, strCavityPolicy);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				latReturn0 = null;
				return;
			}
			latReturn0 = oInst.oGetLatticeReturn(0);
		}

		/** <summary>Opens a model file in one of the supported formats (`.dxf`, `.obj`, `.stl`, `.step`), and returns its contents as geometry.<br/>`strFileName` - the name of the file to be loaded.<br/>`strOpenMeshPolicy` - what should be done with non-watertight (open) meshes. The options are `strict`, `reject`, `closefuzzy`, `fuzzy`, `keep` and `close`.<br/>`strNonManifoldPolicy` - what should happen with non-manifold meshes. The options are `reject`, `keep` and `fuzzy`.<br/>`fVoxelizationBias` - bias (offset) to be applied during voxelization. Positive values mean out, negative in. A positive bias is required for correct voxelization of open meshes.<br/>`strWeldingMode` - algorithm used for welding (de-duplication). Can be left blank. The options are `vertex` and `edge`, where vertex is more aggressive.<br/>`strCavityPolicy` - How cavities are treated. Options are `fill`, `normals` and `heuristic` (default).</summary> */
		[Attributes.Creation]
		public static void Run(out OrientedPointCloud cldReturn0, [Attributes.Parameter(typeof(Attributes.FileParameter))] string strFileName, string strOpenMeshPolicy = "keep", string strNonManifoldPolicy = "keep", double fVoxelizationBias = 0, string strWeldingMode = "edge", string strCavityPolicy = "heuristic")
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("OpenModelFile");
			oInst.bSetParameterValue(0, strFileName);
			oInst.bSetParameterValue(1, strOpenMeshPolicy);
			oInst.bSetParameterValue(2, strNonManifoldPolicy);
			oInst.bSetParameterValue(3, fVoxelizationBias);
			oInst.bSetParameterValue(4, strWeldingMode);
			oInst.bSetParameterValue(5, strCavityPolicy);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				cldReturn0 = null;
				return;
			}
			cldReturn0 = oInst.oGetOrientedPointCloudReturn(0);
		}
	}

	public static partial class OpenVDBFile
	{
		/** <summary>Opens a .vdb file and returns its contents as density field.</summary> */
		[Attributes.Creation]
		public static void Run(out DensityField denReturn0, [Attributes.Parameter(typeof(Attributes.FileParameter))] string strFileName)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("OpenVDBFile");
			oInst.bSetParameterValue(0, strFileName);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				denReturn0 = null;
				return;
			}
			denReturn0 = oInst.oGetDensityReturn(0);
		}
	}

	public static partial class OpenVoxelFile
	{
		/** <summary>Opens a voxel file in one of the supported formats (.kzd, .svx, or a stack of slices), and returns its contents as density field.<br/>`strFileName` - the name of the file to be loaded. If it's a stack of slices, just reference the first one (for example, slice0000.png).</summary> */
		[Attributes.Creation]
		public static void Run(out DensityField denReturn0, [Attributes.Parameter(typeof(Attributes.FileParameter))] string strFileName)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("OpenVoxelFile");
			oInst.bSetParameterValue(0, strFileName);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				denReturn0 = null;
				return;
			}
			denReturn0 = oInst.oGetDensityReturn(0);
		}
	}

	public static partial class PostAutoZPosition
	{
		/** <summary>Performs a post-voxelization translation on the input object in the Z direction to place it on or above the build plane, based on the active material profile. Post-voxelization transformations are applied after the object has been voxelized, in the `Boolean` and `UniteList` shapers. This allows multiple copies of an object to be voxelized only once. Note that the object position will be rounded to whole voxels.<br/>`opInput` - the input object, which can be a geometry instance or a density field.</summary> */
		[Attributes.Modifier]
		public static void Run(out DensityField denReturn0, DensityField opInput)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("PostAutoZPosition");
			oInst.bSetParameterValue(0, opInput);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				denReturn0 = null;
				return;
			}
			denReturn0 = oInst.oGetDensityReturn(0);
		}

		/** <summary>Performs a post-voxelization translation on the input object in the Z direction to place it on or above the build plane, based on the active material profile. Post-voxelization transformations are applied after the object has been voxelized, in the `Boolean` and `UniteList` shapers. This allows multiple copies of an object to be voxelized only once. Note that the object position will be rounded to whole voxels.<br/>`opInput` - the input object, which can be a geometry instance or a density field.</summary> */
		[Attributes.Modifier]
		public static void Run(out Geometry geoReturn0, Geometry opInput)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("PostAutoZPosition");
			oInst.bSetParameterValue(0, opInput);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				geoReturn0 = null;
				return;
			}
			geoReturn0 = oInst.oGetGeometryReturn(0);
		}

		/** <summary>Performs a post-voxelization translation on the input object in the Z direction to place it on or above the build plane, based on the active material profile. Post-voxelization transformations are applied after the object has been voxelized, in the `Boolean` and `UniteList` shapers. This allows multiple copies of an object to be voxelized only once. Note that the object position will be rounded to whole voxels.<br/>`opInput` - the input object, which can be a geometry instance or a density field.</summary> */
		[Attributes.Modifier]
		public static void Run(out Assembly asmReturn0, Assembly opInput)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("PostAutoZPosition");
			oInst.bSetParameterValue(0, opInput);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				asmReturn0 = null;
				return;
			}
			asmReturn0 = oInst.oGetAssemblyReturn(0);
		}

		/** <summary>Performs a post-voxelization translation on the input object in the Z direction to place it on or above the build plane, based on the active material profile. Post-voxelization transformations are applied after the object has been voxelized, in the `Boolean` and `UniteList` shapers. This allows multiple copies of an object to be voxelized only once. Note that the object position will be rounded to whole voxels.<br/>`opInput` - the input object, which can be a geometry instance or a density field.</summary> */
		[Attributes.Modifier]
		public static void Run(out Lattice latReturn0, Lattice opInput)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("PostAutoZPosition");
			oInst.bSetParameterValue(0, opInput);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				latReturn0 = null;
				return;
			}
			latReturn0 = oInst.oGetLatticeReturn(0);
		}

		/** <summary>Performs a post-voxelization translation on the input object in the Z direction to place it on or above the build plane, based on the active material profile. Post-voxelization transformations are applied after the object has been voxelized, in the `Boolean` and `UniteList` shapers. This allows multiple copies of an object to be voxelized only once. Note that the object position will be rounded to whole voxels.<br/>`opInput` - the input object, which can be a geometry instance or a density field.</summary> */
		[Attributes.Modifier]
		public static void Run(out OrientedPointCloud cldReturn0, OrientedPointCloud opInput)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("PostAutoZPosition");
			oInst.bSetParameterValue(0, opInput);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				cldReturn0 = null;
				return;
			}
			cldReturn0 = oInst.oGetOrientedPointCloudReturn(0);
		}
	}

	public static partial class PostCenter
	{
		/** <summary>Performs a post-voxelization translation on the input object to center it on the build plane. Post-voxelization transformations are applied after the object has been voxelized, in the `Boolean` and `UniteList` shapers. This allows multiple copies of an object to be voxelized only once. Note that the translation will be rounded to whole voxels.<br/>`opInput` - the input object, which can be a geometry instance or a density field.</summary> */
		[Attributes.Modifier]
		public static void Run(out Geometry geoReturn0, Geometry opInput)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("PostCenter");
			oInst.bSetParameterValue(0, opInput);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				geoReturn0 = null;
				return;
			}
			geoReturn0 = oInst.oGetGeometryReturn(0);
		}

		/** <summary>Performs a post-voxelization translation on the input object to center it on the build plane. Post-voxelization transformations are applied after the object has been voxelized, in the `Boolean` and `UniteList` shapers. This allows multiple copies of an object to be voxelized only once. Note that the translation will be rounded to whole voxels.<br/>`opInput` - the input object, which can be a geometry instance or a density field.</summary> */
		[Attributes.Modifier]
		public static void Run(out Assembly asmReturn0, Assembly opInput)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("PostCenter");
			oInst.bSetParameterValue(0, opInput);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				asmReturn0 = null;
				return;
			}
			asmReturn0 = oInst.oGetAssemblyReturn(0);
		}

		/** <summary>Performs a post-voxelization translation on the input object to center it on the build plane. Post-voxelization transformations are applied after the object has been voxelized, in the `Boolean` and `UniteList` shapers. This allows multiple copies of an object to be voxelized only once. Note that the translation will be rounded to whole voxels.<br/>`opInput` - the input object, which can be a geometry instance or a density field.</summary> */
		[Attributes.Modifier]
		public static void Run(out Lattice latReturn0, Lattice opInput)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("PostCenter");
			oInst.bSetParameterValue(0, opInput);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				latReturn0 = null;
				return;
			}
			latReturn0 = oInst.oGetLatticeReturn(0);
		}

		/** <summary>Performs a post-voxelization translation on the input object to center it on the build plane. Post-voxelization transformations are applied after the object has been voxelized, in the `Boolean` and `UniteList` shapers. This allows multiple copies of an object to be voxelized only once. Note that the translation will be rounded to whole voxels.<br/>`opInput` - the input object, which can be a geometry instance or a density field.</summary> */
		[Attributes.Modifier]
		public static void Run(out OrientedPointCloud cldReturn0, OrientedPointCloud opInput)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("PostCenter");
			oInst.bSetParameterValue(0, opInput);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				cldReturn0 = null;
				return;
			}
			cldReturn0 = oInst.oGetOrientedPointCloudReturn(0);
		}

		/** <summary>Performs a post-voxelization translation on the input object to center it on the build plane. Post-voxelization transformations are applied after the object has been voxelized, in the `Boolean` and `UniteList` shapers. This allows multiple copies of an object to be voxelized only once. Note that the translation will be rounded to whole voxels.<br/>`opInput` - the input object, which can be a geometry instance or a density field.</summary> */
		[Attributes.Modifier]
		public static void Run(out DensityField denReturn0, DensityField opInput)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("PostCenter");
			oInst.bSetParameterValue(0, opInput);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				denReturn0 = null;
				return;
			}
			denReturn0 = oInst.oGetDensityReturn(0);
		}
	}

	public static partial class RadiusMap
	{
		/** <summary>Modulates the radius of beams in the lattice `latInput` based on an image map specified in `mapMap`.<br/>`fMinRadius` and `fMaxRadius` will be mapped to the minimum and maximum map value respectively.<br/>If `mapMap` is omitted, all lattice beams will be set to `fMinRadius`.</summary> */
		public static void Run(out Lattice latReturn0, Lattice latInput, double fMinRadius, double fMaxRadius, UVMap mapMap)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("RadiusMap");
			oInst.bSetParameterValue(0, latInput);
			oInst.bSetParameterValue(1, fMinRadius);
			oInst.bSetParameterValue(2, fMaxRadius);
			oInst.bSetParameterValue(3, mapMap);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				latReturn0 = null;
				return;
			}
			latReturn0 = oInst.oGetLatticeReturn(0);
		}
	}

	public static partial class RemoveSmallSolids
	{
		/** <summary>Removes solids with a volume smaller than `fMinVolume` cubic millimeters from `denInput`.</summary> */
		[Attributes.Modifier]
		public static void Run(out DensityField denReturn0, DensityField denInput, double fMinVolume = 0)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("RemoveSmallSolids");
			oInst.bSetParameterValue(0, denInput);
			oInst.bSetParameterValue(1, fMinVolume);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				denReturn0 = null;
				return;
			}
			denReturn0 = oInst.oGetDensityReturn(0);
		}
	}

	public static partial class Rotate
	{
		/** <summary>Rotates the input geometry `geoInput`.</summary> */
		[Attributes.Modifier]
		public static void Run(out Geometry geoReturn0, Geometry geoInput, Vector3? vecEulerDeg = null, bool bLocal = false)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("Rotate");
			oInst.bSetParameterValue(0, geoInput);
			oInst.bSetParameterValue(1, vecEulerDeg != null ? (Vector3)vecEulerDeg : new Vector3(0f,0f,0f));
			oInst.bSetParameterValue(2, bLocal);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				geoReturn0 = null;
				return;
			}
			geoReturn0 = oInst.oGetGeometryReturn(0);
		}

		/** <summary>Rotates the input geometry `geoInput`.</summary> */
		[Attributes.Modifier]
		public static void Run(out Assembly asmReturn0, Assembly geoInput, Vector3? vecEulerDeg = null, bool bLocal = false)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("Rotate");
			oInst.bSetParameterValue(0, geoInput);
			oInst.bSetParameterValue(1, vecEulerDeg != null ? (Vector3)vecEulerDeg : new Vector3(0f,0f,0f));
			oInst.bSetParameterValue(2, bLocal);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				asmReturn0 = null;
				return;
			}
			asmReturn0 = oInst.oGetAssemblyReturn(0);
		}

		/** <summary>Rotates the input geometry `geoInput`.</summary> */
		[Attributes.Modifier]
		public static void Run(out Lattice latReturn0, Lattice geoInput, Vector3? vecEulerDeg = null, bool bLocal = false)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("Rotate");
			oInst.bSetParameterValue(0, geoInput);
			oInst.bSetParameterValue(1, vecEulerDeg != null ? (Vector3)vecEulerDeg : new Vector3(0f,0f,0f));
			oInst.bSetParameterValue(2, bLocal);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				latReturn0 = null;
				return;
			}
			latReturn0 = oInst.oGetLatticeReturn(0);
		}

		/** <summary>Rotates the input geometry `geoInput`.</summary> */
		[Attributes.Modifier]
		public static void Run(out OrientedPointCloud cldReturn0, OrientedPointCloud geoInput, Vector3? vecEulerDeg = null, bool bLocal = false)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("Rotate");
			oInst.bSetParameterValue(0, geoInput);
			oInst.bSetParameterValue(1, vecEulerDeg != null ? (Vector3)vecEulerDeg : new Vector3(0f,0f,0f));
			oInst.bSetParameterValue(2, bLocal);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				cldReturn0 = null;
				return;
			}
			cldReturn0 = oInst.oGetOrientedPointCloudReturn(0);
		}
	}

	public static partial class Rotate90Degrees
	{
		/** <summary>Rotates the input density field by the specified number of 90-degree steps around the X, Y and Z axes (in this exact order).<br/>`iStepsX` - rotation around the X axis in 90-degree steps.<br/>`iStepsY` - rotation around the Y axis in 90-degree steps.<br/>`iStepsZ` - rotation around the Z axis in 90-degree steps.<br/></summary> */
		[Attributes.Modifier]
		public static void Run(out DensityField denReturn0, DensityField denInput, int iStepsX = 0, int iStepsY = 0, int iStepsZ = 0)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("Rotate90Degrees");
			oInst.bSetParameterValue(0, denInput);
			oInst.bSetParameterValue(1, iStepsX);
			oInst.bSetParameterValue(2, iStepsY);
			oInst.bSetParameterValue(3, iStepsZ);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				denReturn0 = null;
				return;
			}
			denReturn0 = oInst.oGetDensityReturn(0);
		}
	}

	public static partial class RotateAroundAxis
	{
		/** <summary>Rotates the input geometry `geoInput` around the specified axis.</summary> */
		[Attributes.Modifier]
		public static void Run(out Geometry geoReturn0, Geometry geoInput, Vector3? vecAxis = null, double fAngleDeg = 35, bool bLocal = false)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("RotateAroundAxis");
			oInst.bSetParameterValue(0, geoInput);
			oInst.bSetParameterValue(1, vecAxis != null ? (Vector3)vecAxis : new Vector3(0f,0f,0f));
			oInst.bSetParameterValue(2, fAngleDeg);
			oInst.bSetParameterValue(3, bLocal);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				geoReturn0 = null;
				return;
			}
			geoReturn0 = oInst.oGetGeometryReturn(0);
		}

		/** <summary>Rotates the input geometry `geoInput` around the specified axis.</summary> */
		[Attributes.Modifier]
		public static void Run(out Assembly asmReturn0, Assembly geoInput, Vector3? vecAxis = null, double fAngleDeg = 35, bool bLocal = false)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("RotateAroundAxis");
			oInst.bSetParameterValue(0, geoInput);
			oInst.bSetParameterValue(1, vecAxis != null ? (Vector3)vecAxis : new Vector3(0f,0f,0f));
			oInst.bSetParameterValue(2, fAngleDeg);
			oInst.bSetParameterValue(3, bLocal);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				asmReturn0 = null;
				return;
			}
			asmReturn0 = oInst.oGetAssemblyReturn(0);
		}

		/** <summary>Rotates the input geometry `geoInput` around the specified axis.</summary> */
		[Attributes.Modifier]
		public static void Run(out Lattice latReturn0, Lattice geoInput, Vector3? vecAxis = null, double fAngleDeg = 35, bool bLocal = false)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("RotateAroundAxis");
			oInst.bSetParameterValue(0, geoInput);
			oInst.bSetParameterValue(1, vecAxis != null ? (Vector3)vecAxis : new Vector3(0f,0f,0f));
			oInst.bSetParameterValue(2, fAngleDeg);
			oInst.bSetParameterValue(3, bLocal);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				latReturn0 = null;
				return;
			}
			latReturn0 = oInst.oGetLatticeReturn(0);
		}

		/** <summary>Rotates the input geometry `geoInput` around the specified axis.</summary> */
		[Attributes.Modifier]
		public static void Run(out OrientedPointCloud cldReturn0, OrientedPointCloud geoInput, Vector3? vecAxis = null, double fAngleDeg = 35, bool bLocal = false)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("RotateAroundAxis");
			oInst.bSetParameterValue(0, geoInput);
			oInst.bSetParameterValue(1, vecAxis != null ? (Vector3)vecAxis : new Vector3(0f,0f,0f));
			oInst.bSetParameterValue(2, fAngleDeg);
			oInst.bSetParameterValue(3, bLocal);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				cldReturn0 = null;
				return;
			}
			cldReturn0 = oInst.oGetOrientedPointCloudReturn(0);
		}
	}

	public static partial class SetBias
	{
		/** <summary>Sets the voxelization bias of an assembly.<br/>`asmInput` - the input assembly, for which voxelization bias should be set.<br/>`fBias` - new voxelization bias for the assembly.</summary> */
		[Attributes.Modifier]
		public static void Run(out Assembly asmReturn0, Assembly asmInput, double fBias = 0)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("SetBias");
			oInst.bSetParameterValue(0, asmInput);
			oInst.bSetParameterValue(1, fBias);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				asmReturn0 = null;
				return;
			}
			asmReturn0 = oInst.oGetAssemblyReturn(0);
		}
	}

	public static partial class SetMapBlurRadius
	{
		/** <summary>Returns a copy of `mapInput` with the blur radius set to the specified value.<br/>`mapInput` - the source image map<br/>`fBlurRadius` - blur radius in mm</summary> */
		public static void Run(out UVMap mapReturn0, UVMap mapInput, double fBlurRadius = 0.1)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("SetMapBlurRadius");
			oInst.bSetParameterValue(0, mapInput);
			oInst.bSetParameterValue(1, fBlurRadius);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				mapReturn0 = null;
				return;
			}
			mapReturn0 = oInst.oGetMapReturn(0);
		}
	}

	public static partial class SetMapChannel
	{
		/** <summary>Sets the channel mapping of the image map `mapInput`.<br/>`mapInput` - the image map to be modified<br/>`strChannel` - the channel to be used to determine the map's value. Possible choices are 'luma', 'red', 'green', 'blue', 'alpha' and 'auto'.<br/>`bInvert` - whether the image map should be inverted, i.e. white interpreted as zero and black as one.<br/>`fBackgroundValue` - the value returned by the map outside of the image area. Default is zero.</summary> */
		public static void Run(out UVMap mapReturn0, UVMap mapInput, string strChannel = "auto", bool bInvert = false, double fBackgroundValue = 0)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("SetMapChannel");
			oInst.bSetParameterValue(0, mapInput);
			oInst.bSetParameterValue(1, strChannel);
			oInst.bSetParameterValue(2, bInvert);
			oInst.bSetParameterValue(3, fBackgroundValue);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				mapReturn0 = null;
				return;
			}
			mapReturn0 = oInst.oGetMapReturn(0);
		}
	}

	public static partial class SetMapEdgeFeather
	{
		/** <summary>Returns a copy of `mapInput` with edge feather set to the specified value.<br/>`mapInput` - the source image map<br/>`fEdgeFeather` - edge feather in mm<br/>`iSides` - bitmask of edges to feather: Left=1, Right=2, Top=4, Bottom=8 (all=15)</summary> */
		public static void Run(out UVMap mapReturn0, UVMap mapInput, double fEdgeFeather = 0.1, int iSides = 15)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("SetMapEdgeFeather");
			oInst.bSetParameterValue(0, mapInput);
			oInst.bSetParameterValue(1, fEdgeFeather);
			oInst.bSetParameterValue(2, iSides);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				mapReturn0 = null;
				return;
			}
			mapReturn0 = oInst.oGetMapReturn(0);
		}
	}

	public static partial class SetMapEdgeFeatherPerSide
	{
		/** <summary>Returns a copy of `mapInput` with per-side image-rect edge feather widths.<br/>`mapInput` - the source image map<br/>`fLeft`, `fRight`, `fTop`, `fBottom` - feather width on each side, in mm. A value of 0 keeps that side sharp.</summary> */
		public static void Run(out UVMap mapReturn0, UVMap mapInput, double fLeft = 0, double fRight = 0, double fTop = 0, double fBottom = 0)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("SetMapEdgeFeatherPerSide");
			oInst.bSetParameterValue(0, mapInput);
			oInst.bSetParameterValue(1, fLeft);
			oInst.bSetParameterValue(2, fRight);
			oInst.bSetParameterValue(3, fTop);
			oInst.bSetParameterValue(4, fBottom);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				mapReturn0 = null;
				return;
			}
			mapReturn0 = oInst.oGetMapReturn(0);
		}
	}

	public static partial class SetMapObjectFeather
	{
		/** <summary>Returns a copy of `mapInput` with object-silhouette feather set to the specified value.<br/>`mapInput` - the source image map<br/>`fObjectFeather` - distance over which the projection fades around the object's silhouette boundary, in mm</summary> */
		public static void Run(out UVMap mapReturn0, UVMap mapInput, double fObjectFeather = 0)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("SetMapObjectFeather");
			oInst.bSetParameterValue(0, mapInput);
			oInst.bSetParameterValue(1, fObjectFeather);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				mapReturn0 = null;
				return;
			}
			mapReturn0 = oInst.oGetMapReturn(0);
		}
	}

	public static partial class SetMapOffset
	{
		/** <summary>Sets the offset of the input image map in the U and/or V direction.<br/>`mapInput` - the image map to be modified<br/>`fOffsetU` - offset in the U direction, as a fraction or multiple of the image map's width<br/>`fOffsetV` - offset in the V direction, as a fraction or multiple of the image map's height</summary> */
		public static void Run(out UVMap mapReturn0, UVMap mapInput, double fOffsetU = 0, double fOffsetV = 0)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("SetMapOffset");
			oInst.bSetParameterValue(0, mapInput);
			oInst.bSetParameterValue(1, fOffsetU);
			oInst.bSetParameterValue(2, fOffsetV);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				mapReturn0 = null;
				return;
			}
			mapReturn0 = oInst.oGetMapReturn(0);
		}
	}

	public static partial class SetMapProjection
	{
		/** <summary>Projects the image map `mapInput` in the specified direction, with an optional origin and 'up' vector.<br/>`mapInput` - the image map to be projected<br/>`vecDirection` - projection direction<br/>`vecOrigin` - (optional) location of the map's bottom left corner (UV coordinate origin) in world coordinates<br/>`vecUp` - (optional) direction of the map's vertical (V) axis<br/>`bAbsoluteOrigin` (optional) if true, the given origin is treated as absolute, in world coordinates. If false, it's an offset to the origin determined by fitting to an object.</summary> */
		public static void Run(out UVMap mapReturn0, UVMap mapInput, Vector3? vecDirection = null, Vector3? vecOrigin = null, Vector3? vecUp = null, bool bAbsoluteOrigin = false)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("SetMapProjection");
			oInst.bSetParameterValue(0, mapInput);
			oInst.bSetParameterValue(1, vecDirection != null ? (Vector3)vecDirection : new Vector3(0f,0f,0f));
			oInst.bSetParameterValue(2, vecOrigin != null ? (Vector3)vecOrigin : new Vector3(0f,0f,0f));
			oInst.bSetParameterValue(3, vecUp != null ? (Vector3)vecUp : new Vector3(0f,0f,1f));
			oInst.bSetParameterValue(4, bAbsoluteOrigin);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				mapReturn0 = null;
				return;
			}
			mapReturn0 = oInst.oGetMapReturn(0);
		}
	}

	public static partial class SetMapRepeat
	{
		/** <summary>Enables the repeating of the input image map in the U and/or V direction.<br/>`mapInput` - the image map to be modified<br/>`bU` - enable repeating in the U direction<br/>`bV` - enable repeating in the V direction</summary> */
		public static void Run(out UVMap mapReturn0, UVMap mapInput, bool bRepeatU = false, bool bRepeatV = false)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("SetMapRepeat");
			oInst.bSetParameterValue(0, mapInput);
			oInst.bSetParameterValue(1, bRepeatU);
			oInst.bSetParameterValue(2, bRepeatV);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				mapReturn0 = null;
				return;
			}
			mapReturn0 = oInst.oGetMapReturn(0);
		}
	}

	public static partial class SetMapRotation
	{
		/** <summary>Sets the rotation of the input image map around the projection direction.<br/>This rotation is applied after the map's projection coordinate system has been established based on the direction and 'up' vectors.`mapInput` - the image map to be modified<br/>`fRotation` - rotation angle in degrees</summary> */
		public static void Run(out UVMap mapReturn0, UVMap mapInput, double fRotation = 0)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("SetMapRotation");
			oInst.bSetParameterValue(0, mapInput);
			oInst.bSetParameterValue(1, fRotation);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				mapReturn0 = null;
				return;
			}
			mapReturn0 = oInst.oGetMapReturn(0);
		}
	}

	public static partial class SetMapSize
	{
		/** <summary>Sets the size of the image map `mapInput` to the specified absolute or relative values.<br/>If either or both of the dimensions are in percent, they will be relative to the target object, or reference object if the map is fitted to one.`mapInput` - the image map to be modified<br/>`strWidth` - the width of the image map in either units or percent (with % postfix)<br/>`strHeight` - the height of the image map in either units or percent</summary> */
		public static void Run(out UVMap mapReturn0, UVMap mapInput, string strWidth = "100%", string strHeight = "100%")
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("SetMapSize");
			oInst.bSetParameterValue(0, mapInput);
			oInst.bSetParameterValue(1, strWidth);
			oInst.bSetParameterValue(2, strHeight);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				mapReturn0 = null;
				return;
			}
			mapReturn0 = oInst.oGetMapReturn(0);
		}
	}

	public static partial class SetPosition
	{
		/** <summary>Places the center of the input geometry `geoInput` to the vector `vecPosition`.</summary> */
		[Attributes.Modifier]
		public static void Run(out Geometry geoReturn0, Geometry geoInput, Vector3? vecPosition = null)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("SetPosition");
			oInst.bSetParameterValue(0, geoInput);
			oInst.bSetParameterValue(1, vecPosition != null ? (Vector3)vecPosition : new Vector3(0f,0f,0f));
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				geoReturn0 = null;
				return;
			}
			geoReturn0 = oInst.oGetGeometryReturn(0);
		}

		/** <summary>Places the center of the input geometry `geoInput` to the vector `vecPosition`.</summary> */
		[Attributes.Modifier]
		public static void Run(out Assembly asmReturn0, Assembly geoInput, Vector3? vecPosition = null)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("SetPosition");
			oInst.bSetParameterValue(0, geoInput);
			oInst.bSetParameterValue(1, vecPosition != null ? (Vector3)vecPosition : new Vector3(0f,0f,0f));
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				asmReturn0 = null;
				return;
			}
			asmReturn0 = oInst.oGetAssemblyReturn(0);
		}

		/** <summary>Places the center of the input geometry `geoInput` to the vector `vecPosition`.</summary> */
		[Attributes.Modifier]
		public static void Run(out Lattice latReturn0, Lattice geoInput, Vector3? vecPosition = null)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("SetPosition");
			oInst.bSetParameterValue(0, geoInput);
			oInst.bSetParameterValue(1, vecPosition != null ? (Vector3)vecPosition : new Vector3(0f,0f,0f));
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				latReturn0 = null;
				return;
			}
			latReturn0 = oInst.oGetLatticeReturn(0);
		}

		/** <summary>Places the center of the input geometry `geoInput` to the vector `vecPosition`.</summary> */
		[Attributes.Modifier]
		public static void Run(out OrientedPointCloud cldReturn0, OrientedPointCloud geoInput, Vector3? vecPosition = null)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("SetPosition");
			oInst.bSetParameterValue(0, geoInput);
			oInst.bSetParameterValue(1, vecPosition != null ? (Vector3)vecPosition : new Vector3(0f,0f,0f));
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				cldReturn0 = null;
				return;
			}
			cldReturn0 = oInst.oGetOrientedPointCloudReturn(0);
		}
	}

	public static partial class SetPostRotation
	{
		/** <summary>Sets the absolute post-voxelization rotation of the input object. Post-voxelization transformations are applied after the object has been voxelized, in the `UniteList` shaper. This allows multiple copies of an object to be voxelized only once.<br/>`opInput` - the input operand.<br/>`fZRotation` - rotation around the Z axis, which will be rounded to the nearest 90-degree increment.</summary> */
		public static void Run(out Geometry geoReturn0, Geometry opInput, double fZRotation = 0)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("SetPostRotation");
			oInst.bSetParameterValue(0, opInput);
			oInst.bSetParameterValue(1, fZRotation);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				geoReturn0 = null;
				return;
			}
			geoReturn0 = oInst.oGetGeometryReturn(0);
		}

		/** <summary>Sets the absolute post-voxelization rotation of the input object. Post-voxelization transformations are applied after the object has been voxelized, in the `UniteList` shaper. This allows multiple copies of an object to be voxelized only once.<br/>`opInput` - the input operand.<br/>`fZRotation` - rotation around the Z axis, which will be rounded to the nearest 90-degree increment.</summary> */
		public static void Run(out Assembly asmReturn0, Assembly opInput, double fZRotation = 0)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("SetPostRotation");
			oInst.bSetParameterValue(0, opInput);
			oInst.bSetParameterValue(1, fZRotation);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				asmReturn0 = null;
				return;
			}
			asmReturn0 = oInst.oGetAssemblyReturn(0);
		}

		/** <summary>Sets the absolute post-voxelization rotation of the input object. Post-voxelization transformations are applied after the object has been voxelized, in the `UniteList` shaper. This allows multiple copies of an object to be voxelized only once.<br/>`opInput` - the input operand.<br/>`fZRotation` - rotation around the Z axis, which will be rounded to the nearest 90-degree increment.</summary> */
		public static void Run(out Lattice latReturn0, Lattice opInput, double fZRotation = 0)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("SetPostRotation");
			oInst.bSetParameterValue(0, opInput);
			oInst.bSetParameterValue(1, fZRotation);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				latReturn0 = null;
				return;
			}
			latReturn0 = oInst.oGetLatticeReturn(0);
		}

		/** <summary>Sets the absolute post-voxelization rotation of the input object. Post-voxelization transformations are applied after the object has been voxelized, in the `UniteList` shaper. This allows multiple copies of an object to be voxelized only once.<br/>`opInput` - the input operand.<br/>`fZRotation` - rotation around the Z axis, which will be rounded to the nearest 90-degree increment.</summary> */
		public static void Run(out OrientedPointCloud cldReturn0, OrientedPointCloud opInput, double fZRotation = 0)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("SetPostRotation");
			oInst.bSetParameterValue(0, opInput);
			oInst.bSetParameterValue(1, fZRotation);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				cldReturn0 = null;
				return;
			}
			cldReturn0 = oInst.oGetOrientedPointCloudReturn(0);
		}

		/** <summary>Sets the absolute post-voxelization rotation of the input object. Post-voxelization transformations are applied after the object has been voxelized, in the `UniteList` shaper. This allows multiple copies of an object to be voxelized only once.<br/>`opInput` - the input operand.<br/>`fZRotation` - rotation around the Z axis, which will be rounded to the nearest 90-degree increment.</summary> */
		public static void Run(out DensityField denReturn0, DensityField opInput, double fZRotation = 0)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("SetPostRotation");
			oInst.bSetParameterValue(0, opInput);
			oInst.bSetParameterValue(1, fZRotation);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				denReturn0 = null;
				return;
			}
			denReturn0 = oInst.oGetDensityReturn(0);
		}
	}

	public static partial class SetPostTranslation
	{
		/** <summary>Sets the post-voxelization translation of the input object. Post-voxelization transformations are applied after the object has been voxelized, in the `Boolean` and `UniteList` shapers. This allows multiple copies of an object to be voxelized only once. Note that the position will be rounded to whole voxels.<br/>`opInput` - the input object, which can be a geometry instance or a density field.<br/>`vecPosition` - the new post-voxelization translation.</summary> */
		[Attributes.Modifier]
		public static void Run(out Geometry geoReturn0, Geometry opInput, Vector3? vecPosition = null)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("SetPostTranslation");
			oInst.bSetParameterValue(0, opInput);
			oInst.bSetParameterValue(1, vecPosition != null ? (Vector3)vecPosition : new Vector3(0f,0f,0f));
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				geoReturn0 = null;
				return;
			}
			geoReturn0 = oInst.oGetGeometryReturn(0);
		}

		/** <summary>Sets the post-voxelization translation of the input object. Post-voxelization transformations are applied after the object has been voxelized, in the `Boolean` and `UniteList` shapers. This allows multiple copies of an object to be voxelized only once. Note that the position will be rounded to whole voxels.<br/>`opInput` - the input object, which can be a geometry instance or a density field.<br/>`vecPosition` - the new post-voxelization translation.</summary> */
		[Attributes.Modifier]
		public static void Run(out Assembly asmReturn0, Assembly opInput, Vector3? vecPosition = null)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("SetPostTranslation");
			oInst.bSetParameterValue(0, opInput);
			oInst.bSetParameterValue(1, vecPosition != null ? (Vector3)vecPosition : new Vector3(0f,0f,0f));
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				asmReturn0 = null;
				return;
			}
			asmReturn0 = oInst.oGetAssemblyReturn(0);
		}

		/** <summary>Sets the post-voxelization translation of the input object. Post-voxelization transformations are applied after the object has been voxelized, in the `Boolean` and `UniteList` shapers. This allows multiple copies of an object to be voxelized only once. Note that the position will be rounded to whole voxels.<br/>`opInput` - the input object, which can be a geometry instance or a density field.<br/>`vecPosition` - the new post-voxelization translation.</summary> */
		[Attributes.Modifier]
		public static void Run(out Lattice latReturn0, Lattice opInput, Vector3? vecPosition = null)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("SetPostTranslation");
			oInst.bSetParameterValue(0, opInput);
			oInst.bSetParameterValue(1, vecPosition != null ? (Vector3)vecPosition : new Vector3(0f,0f,0f));
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				latReturn0 = null;
				return;
			}
			latReturn0 = oInst.oGetLatticeReturn(0);
		}

		/** <summary>Sets the post-voxelization translation of the input object. Post-voxelization transformations are applied after the object has been voxelized, in the `Boolean` and `UniteList` shapers. This allows multiple copies of an object to be voxelized only once. Note that the position will be rounded to whole voxels.<br/>`opInput` - the input object, which can be a geometry instance or a density field.<br/>`vecPosition` - the new post-voxelization translation.</summary> */
		[Attributes.Modifier]
		public static void Run(out OrientedPointCloud cldReturn0, OrientedPointCloud opInput, Vector3? vecPosition = null)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("SetPostTranslation");
			oInst.bSetParameterValue(0, opInput);
			oInst.bSetParameterValue(1, vecPosition != null ? (Vector3)vecPosition : new Vector3(0f,0f,0f));
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				cldReturn0 = null;
				return;
			}
			cldReturn0 = oInst.oGetOrientedPointCloudReturn(0);
		}

		/** <summary>Sets the post-voxelization translation of the input object. Post-voxelization transformations are applied after the object has been voxelized, in the `Boolean` and `UniteList` shapers. This allows multiple copies of an object to be voxelized only once. Note that the position will be rounded to whole voxels.<br/>`opInput` - the input object, which can be a geometry instance or a density field.<br/>`vecPosition` - the new post-voxelization translation.</summary> */
		[Attributes.Modifier]
		public static void Run(out DensityField denReturn0, DensityField opInput, Vector3? vecPosition = null)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("SetPostTranslation");
			oInst.bSetParameterValue(0, opInput);
			oInst.bSetParameterValue(1, vecPosition != null ? (Vector3)vecPosition : new Vector3(0f,0f,0f));
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				denReturn0 = null;
				return;
			}
			denReturn0 = oInst.oGetDensityReturn(0);
		}
	}

	public static partial class SetRadius
	{
		/** <summary>Sets the radius of beams in the lattice latInput to a fixed value `float fRadius`.</summary> */
		[Attributes.Modifier]
		public static void Run(out Lattice latReturn0, Lattice latInput, double fRadius = 0.5)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("SetRadius");
			oInst.bSetParameterValue(0, latInput);
			oInst.bSetParameterValue(1, fRadius);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				latReturn0 = null;
				return;
			}
			latReturn0 = oInst.oGetLatticeReturn(0);
		}
	}

	public static partial class SetScale
	{
		/** <summary>Sets the scale of the specified input geometry. This replaces any prior scaling.<br/>`geoInput` - the input geometry instance.<br/>`vecScale` - the values the geometry instance will be scaled by in X, Y and Z directions respectively.</summary> */
		[Attributes.Modifier]
		public static void Run(out Geometry geoReturn0, Geometry geoInput, Vector3? vecScale = null)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("SetScale");
			oInst.bSetParameterValue(0, geoInput);
			oInst.bSetParameterValue(1, vecScale != null ? (Vector3)vecScale : new Vector3(1f,1f,1f));
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				geoReturn0 = null;
				return;
			}
			geoReturn0 = oInst.oGetGeometryReturn(0);
		}

		/** <summary>Sets the scale of the specified input geometry. This replaces any prior scaling.<br/>`geoInput` - the input geometry instance.<br/>`vecScale` - the values the geometry instance will be scaled by in X, Y and Z directions respectively.</summary> */
		[Attributes.Modifier]
		public static void Run(out Assembly asmReturn0, Assembly geoInput, Vector3? vecScale = null)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("SetScale");
			oInst.bSetParameterValue(0, geoInput);
			oInst.bSetParameterValue(1, vecScale != null ? (Vector3)vecScale : new Vector3(1f,1f,1f));
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				asmReturn0 = null;
				return;
			}
			asmReturn0 = oInst.oGetAssemblyReturn(0);
		}

		/** <summary>Sets the scale of the specified input geometry. This replaces any prior scaling.<br/>`geoInput` - the input geometry instance.<br/>`vecScale` - the values the geometry instance will be scaled by in X, Y and Z directions respectively.</summary> */
		[Attributes.Modifier]
		public static void Run(out Lattice latReturn0, Lattice geoInput, Vector3? vecScale = null)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("SetScale");
			oInst.bSetParameterValue(0, geoInput);
			oInst.bSetParameterValue(1, vecScale != null ? (Vector3)vecScale : new Vector3(1f,1f,1f));
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				latReturn0 = null;
				return;
			}
			latReturn0 = oInst.oGetLatticeReturn(0);
		}

		/** <summary>Sets the scale of the specified input geometry. This replaces any prior scaling.<br/>`geoInput` - the input geometry instance.<br/>`vecScale` - the values the geometry instance will be scaled by in X, Y and Z directions respectively.</summary> */
		[Attributes.Modifier]
		public static void Run(out OrientedPointCloud cldReturn0, OrientedPointCloud geoInput, Vector3? vecScale = null)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("SetScale");
			oInst.bSetParameterValue(0, geoInput);
			oInst.bSetParameterValue(1, vecScale != null ? (Vector3)vecScale : new Vector3(1f,1f,1f));
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				cldReturn0 = null;
				return;
			}
			cldReturn0 = oInst.oGetOrientedPointCloudReturn(0);
		}
	}

	public static partial class Shell
	{
		/** <summary>Creates a shell based on the surface of the density input.<br/>`denInput` - input density to create a shell from.<br/>`strDirection` - `inside` creates a shell wall in the negative direction from the surface, while `outside` creates one in the positive direction.<br/>`fThickness` - the shell thickness.</summary> */
		[Attributes.Modifier]
		public static void Run(out DensityField denReturn0, DensityField denInput, [Attributes.Parameter(typeof(Attributes.StringEnumParameter<OffsetDirection>))] string strDirection = "inside", [Attributes.FloatBounds((float)0, (float)3.40282e+38, false, false)] double fThickness = 0)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("Shell");
			oInst.bSetParameterValue(0, denInput);
			oInst.bSetParameterValue(1, strDirection);
			oInst.bSetParameterValue(2, fThickness);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				denReturn0 = null;
				return;
			}
			denReturn0 = oInst.oGetDensityReturn(0);
		}
	}

	public static partial class ShellBoundary
	{
		/** <summary>Extracts the boundary of the cylindrical shell of `denWrapAround`.<br/>`fUpperAngleThreshold` and `fLowerAngleThreshold` are used to delimit the upper and lower edges of the shell, which are placed wherever the surface normal's angle relative to the plane perpendicular to the chosen axis crosses the respective threshold.<br/>`strAxis` - the axis of the cylindrical shell, e.g. Z. The U coordinate will be oriented around the axis, the V coordinate along the axis, and the W coordinate away from the axis.<br/>`strSeamDirection` - signed axis (e.g. X+) which determines the direction of the U coordinate seam.<br/>`fSimplifyTolerance` - silhouette simplification tolerance. Higher values results in fewer points being generated.<br/></summary> */
		public static void Run(out Lattice latReturn0, out Lattice latReturn1, DensityField denWrapAround, double fUpperAngleThreshold = 35, double fLowerAngleThreshold = 25, string strAxis = "Z", string strSeamDirection = "X+", double fSimplifyTolerance = 0.02)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("ShellBoundary");
			oInst.bSetParameterValue(0, denWrapAround);
			oInst.bSetParameterValue(1, fUpperAngleThreshold);
			oInst.bSetParameterValue(2, fLowerAngleThreshold);
			oInst.bSetParameterValue(3, strAxis);
			oInst.bSetParameterValue(4, strSeamDirection);
			oInst.bSetParameterValue(5, fSimplifyTolerance);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				latReturn0 = null;
				latReturn1 = null;
				return;
			}
			latReturn0 = oInst.oGetLatticeReturn(0);
			latReturn1 = oInst.oGetLatticeReturn(1);
		}
	}

	public static partial class ShellLattice
	{
		/** <summary>Warps `latInput` around the cylindrical shell of `denWrapAround`.<br/>`fUpperAngleThreshold` and `fLowerAngleThreshold` are used to delimit the upper and lower edges of the shell, which are placed wherever the surface normal's angle relative to the plane perpendicular to the chosen axis crosses the respective threshold.<br/>`strAxis` - the axis of the cylindrical shell, e.g. Z. The U coordinate will be oriented around the axis, the V coordinate along the axis, and the W coordinate away from the axis.<br/>`strSeamDirection` - signed axis (e.g. X+) which determines the direction of the U coordinate seam.<br/>`vecUVWRepeat` - controls the repeating behavior in each of the 3 directions. A value of 0 in any coordinate results in unit-to-unit mapping, without any scaling or repeating. A value of 1 in U or V coordinates, results in the pattern being scaled to fit the object in that direction. Higher values cause the pattern to be repeated that many times.<br/>`denMask` - optional density field that limits where the lattice is placed on the object.</summary> */
		[Attributes.Modifier]
		public static void Run(out Lattice latReturn0, Lattice latInput, DensityField denWrapAround, double fUpperAngleThreshold = 35, double fLowerAngleThreshold = 25, string strAxis = "Z", string strSeamDirection = "X+", Vector3? vecUVWRepeat = null, DensityField denMask = null)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("ShellLattice");
			oInst.bSetParameterValue(0, latInput);
			oInst.bSetParameterValue(1, denWrapAround);
			oInst.bSetParameterValue(2, fUpperAngleThreshold);
			oInst.bSetParameterValue(3, fLowerAngleThreshold);
			oInst.bSetParameterValue(4, strAxis);
			oInst.bSetParameterValue(5, strSeamDirection);
			oInst.bSetParameterValue(6, vecUVWRepeat != null ? (Vector3)vecUVWRepeat : new Vector3(1f,1f,1f));
			if (denMask != null)
				oInst.bSetParameterValue(7, denMask);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				latReturn0 = null;
				return;
			}
			latReturn0 = oInst.oGetLatticeReturn(0);
		}
	}

	public static partial class ShellSolid
	{
		/** <summary>Creates a solid density band coincident with the cylindrical side wall of `denWrapAround`: the slab between the inward offsets `fOffset` and `fOffset + fThickness` of the wrapped surface (with the default `fOffset` of 0, the band grows inward from the surface itself).<br/>Uses the same unwrapping as `ShellLattice`/`ShellSurface`/`ShellBoundary`, so with matching footprint parameters the band occupies exactly the wall region a shell lattice wraps - subtract it from the input to confine an infill to the volume left behind a shell.<br/>`fThickness` - the band's thickness, in mm.<br/>`fOffset` - how far inward from the wrapped surface the band's outer face sits, in mm.<br/>`fUpperAngleThreshold` and `fLowerAngleThreshold` delimit the upper and lower edges of the shell, placed wherever the surface normal's angle relative to the plane perpendicular to the chosen axis crosses the respective threshold.<br/>`strAxis` - the axis of the cylindrical shell, e.g. Z. U is oriented around the axis, V along it, W away from it.<br/>`strSeamDirection` - signed axis (e.g. X+) which determines the direction of the U coordinate seam.<br/></summary> */
		[Attributes.Modifier]
		public static void Run(out DensityField denReturn0, DensityField denWrapAround, [Attributes.FloatBounds((float)0, (float)3.40282e+38, false, false)] double fThickness = 0, double fUpperAngleThreshold = 35, double fLowerAngleThreshold = 25, string strAxis = "Z", string strSeamDirection = "X+", [Attributes.FloatBounds((float)0, (float)3.40282e+38, false, false)] double fOffset = 0)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("ShellSolid");
			oInst.bSetParameterValue(0, denWrapAround);
			oInst.bSetParameterValue(1, fThickness);
			oInst.bSetParameterValue(2, fUpperAngleThreshold);
			oInst.bSetParameterValue(3, fLowerAngleThreshold);
			oInst.bSetParameterValue(4, strAxis);
			oInst.bSetParameterValue(5, strSeamDirection);
			oInst.bSetParameterValue(6, fOffset);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				denReturn0 = null;
				return;
			}
			denReturn0 = oInst.oGetDensityReturn(0);
		}
	}

	public static partial class ShellSurface
	{
		/** <summary>Returns the side-wall surface of the cylindrical shell footprint of `denWrapAround` as an open mesh - a single ribbon spanning each perimeter point's vertical extent, offset inward from the wrapped surface by `fOffset` (0 yields the outer side wall flush with the input). No top/bottom rims, no opposite wall, no voxelization.<br/>Uses the same unwrapping as `ShellSolid`/`ShellLattice`/`ShellBoundary`; with matching footprint parameters the surface at `fOffset` = d coincides with the inner face of a `ShellSolid` band of thickness d.<br/>`fOffset` - how far inward from the wrapped surface the ribbon sits, in mm.<br/>`fUpperAngleThreshold` and `fLowerAngleThreshold` delimit the upper and lower edges of the shell, placed wherever the surface normal's angle relative to the plane perpendicular to the chosen axis crosses the respective threshold.<br/>`strAxis` - the axis of the cylindrical shell, e.g. Z. U is oriented around the axis, V along it, W away from it.<br/>`strSeamDirection` - signed axis (e.g. X+) which determines the direction of the U coordinate seam.<br/></summary> */
		[Attributes.Modifier]
		public static void Run(out Assembly asmReturn0, DensityField denWrapAround, double fUpperAngleThreshold = 35, double fLowerAngleThreshold = 25, string strAxis = "Z", string strSeamDirection = "X+", [Attributes.FloatBounds((float)0, (float)3.40282e+38, false, false)] double fOffset = 0)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("ShellSurface");
			oInst.bSetParameterValue(0, denWrapAround);
			oInst.bSetParameterValue(1, fUpperAngleThreshold);
			oInst.bSetParameterValue(2, fLowerAngleThreshold);
			oInst.bSetParameterValue(3, strAxis);
			oInst.bSetParameterValue(4, strSeamDirection);
			oInst.bSetParameterValue(5, fOffset);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				asmReturn0 = null;
				return;
			}
			asmReturn0 = oInst.oGetAssemblyReturn(0);
		}
	}

	public static partial class Smoothen
	{
		/** <summary>Smoothens the surface of the input density field using convolution with a Gaussian kernel with the specified radius in mm.</summary> */
		[Attributes.Modifier]
		public static void Run(out DensityField denReturn0, DensityField denInput, double fRadius = 0.1)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("Smoothen");
			oInst.bSetParameterValue(0, denInput);
			oInst.bSetParameterValue(1, fRadius);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				denReturn0 = null;
				return;
			}
			denReturn0 = oInst.oGetDensityReturn(0);
		}
	}

	public static partial class SubdivideMesh
	{
		/** <summary>Subdivides a mesh by either turning each triangle into a Bezier triangle, with its curvature controlled by vertex normals, or using Catmull-Clark subdivision.`asmInput` - input assembly to be subdivided.<br/>`iIterations` - how many times should each triangle be divided.<br/>`strMethod` - Bezier = use Bezier triangles, Catmull-Clark (or any other value) = use Catmull-Clark subdivision.</summary> */
		public static void Run(out Assembly asmReturn0, Assembly asmInput, int iIterations = 0, string strMethod = "Bezier")
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("SubdivideMesh");
			oInst.bSetParameterValue(0, asmInput);
			oInst.bSetParameterValue(1, iIterations);
			oInst.bSetParameterValue(2, strMethod);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				asmReturn0 = null;
				return;
			}
			asmReturn0 = oInst.oGetAssemblyReturn(0);
		}
	}

	public static partial class TestLattice
	{
		/** <summary>Creates a test lattice.</summary> */
		[Attributes.Creation]
		public static void Run(out Lattice latReturn0)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("TestLattice");
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				latReturn0 = null;
				return;
			}
			latReturn0 = oInst.oGetLatticeReturn(0);
		}
	}

	public static partial class TestOrientedPointCloud
	{
		/** <summary>Creates a test oriented point cloud.</summary> */
		public static void Run(out OrientedPointCloud cldReturn0)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("TestOrientedPointCloud");
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				cldReturn0 = null;
				return;
			}
			cldReturn0 = oInst.oGetOrientedPointCloudReturn(0);
		}
	}

	public static partial class Translate
	{
		/** <summary>Places the input operand `opInput` according to the offset vector `vecOffset` to the original location.<br/>The offset will be rounded to whole voxels if the operand is a density.</summary> */
		[Attributes.Modifier]
		public static void Run(out Geometry geoReturn0, Geometry opInput, Vector3? vecOffset = null)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("Translate");
			oInst.bSetParameterValue(0, opInput);
			oInst.bSetParameterValue(1, vecOffset != null ? (Vector3)vecOffset : new Vector3(0f,0f,0f));
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				geoReturn0 = null;
				return;
			}
			geoReturn0 = oInst.oGetGeometryReturn(0);
		}

		/** <summary>Places the input operand `opInput` according to the offset vector `vecOffset` to the original location.<br/>The offset will be rounded to whole voxels if the operand is a density.</summary> */
		[Attributes.Modifier]
		public static void Run(out Assembly asmReturn0, Assembly opInput, Vector3? vecOffset = null)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("Translate");
			oInst.bSetParameterValue(0, opInput);
			oInst.bSetParameterValue(1, vecOffset != null ? (Vector3)vecOffset : new Vector3(0f,0f,0f));
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				asmReturn0 = null;
				return;
			}
			asmReturn0 = oInst.oGetAssemblyReturn(0);
		}

		/** <summary>Places the input operand `opInput` according to the offset vector `vecOffset` to the original location.<br/>The offset will be rounded to whole voxels if the operand is a density.</summary> */
		[Attributes.Modifier]
		public static void Run(out Lattice latReturn0, Lattice opInput, Vector3? vecOffset = null)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("Translate");
			oInst.bSetParameterValue(0, opInput);
			oInst.bSetParameterValue(1, vecOffset != null ? (Vector3)vecOffset : new Vector3(0f,0f,0f));
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				latReturn0 = null;
				return;
			}
			latReturn0 = oInst.oGetLatticeReturn(0);
		}

		/** <summary>Places the input operand `opInput` according to the offset vector `vecOffset` to the original location.<br/>The offset will be rounded to whole voxels if the operand is a density.</summary> */
		[Attributes.Modifier]
		public static void Run(out OrientedPointCloud cldReturn0, OrientedPointCloud opInput, Vector3? vecOffset = null)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("Translate");
			oInst.bSetParameterValue(0, opInput);
			oInst.bSetParameterValue(1, vecOffset != null ? (Vector3)vecOffset : new Vector3(0f,0f,0f));
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				cldReturn0 = null;
				return;
			}
			cldReturn0 = oInst.oGetOrientedPointCloudReturn(0);
		}

		/** <summary>Places the input operand `opInput` according to the offset vector `vecOffset` to the original location.<br/>The offset will be rounded to whole voxels if the operand is a density.</summary> */
		[Attributes.Modifier]
		public static void Run(out DensityField denReturn0, DensityField opInput, Vector3? vecOffset = null)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("Translate");
			oInst.bSetParameterValue(0, opInput);
			oInst.bSetParameterValue(1, vecOffset != null ? (Vector3)vecOffset : new Vector3(0f,0f,0f));
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				denReturn0 = null;
				return;
			}
			denReturn0 = oInst.oGetDensityReturn(0);
		}
	}

	public static partial class UVRelax
	{
		/** <summary>Relaxes stresses in the UV coordinates of a mesh introduced by deformations.<br/>`asmInput` - the input assembly containing UV coordinates.<br/>`iIterations` - number of relaxation iterations to be performed. Should be in the thousands.<br/>`bPinSeams` - preserve the position of seams in the UV map.<br/>`mapMaskU` - (optional) image mask for the U coordinate, where black = fixed in place, white = movable.<br/>`mapMaskV` - (optional) image mask for the V coordinate.</summary> */
		public static void Run(out Assembly asmReturn0, Assembly asmInput, int iIterations, bool bPinSeams, UVMap mapMaskU, UVMap mapMaskV)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("UVRelax");
			oInst.bSetParameterValue(0, asmInput);
			oInst.bSetParameterValue(1, iIterations);
			oInst.bSetParameterValue(2, bPinSeams);
			oInst.bSetParameterValue(3, mapMaskU);
			oInst.bSetParameterValue(4, mapMaskV);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				asmReturn0 = null;
				return;
			}
			asmReturn0 = oInst.oGetAssemblyReturn(0);
		}
	}

	public static partial class UVWWarp
	{
		/** <summary>Warps `opInput` to the UVW coordinate space of `asmMappingMesh`, which must contain valid UV coordinates.<br/>`opInput` - can be a density field or an assembly. If `opInput` is an assembly, it will be automatically scaled to the correct size and voxelized.<br/>`asmMappingMesh` - assembly onto which `opInput` will be mapped. Must contain UV coordinates.<br/>`vecUVWRepeat` can be used to specify the number of repetitions along the U and V coordinates, and thickness along the surface normal.<br/>`vecUVWOffset` can be used to shift geoInput in the UV plane and/or towards or away from the surface of the mapping mesh.<br/>`opReference` - if provided, the bounding box of this operand will be used to determine the part of `opInput` mapped to the normalized UV space. This can be used in case `opInput` doesn't correspond directly to the entire normalized UV space.<br/>`asmSecondaryMesh` - optional secondary mesh with UV coordinates. If provided, `opInput` will be mapped between the primary and secondary meshes. Note that it is the density of the primary mesh that determines the quality of the resulting object.`strRepeat` - repeating mode when sampling the voxel field. Possible options are: none (or false), both (or true), u, v, and auto. When set to 'auto', the repeating mode for U and V is enabled if the respective vecUVWRepeat axis value is >= 1, otherwise disabled.</summary> */
		public static void Run(out DensityField denReturn0, Assembly opInput, Assembly asmMappingMesh, Vector3? vecUVWRepeat = null, Vector3? vecUVWOffset = null, Operand opReference = null, Assembly asmSecondaryMesh = null, string strRepeat = "none")
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("UVWWarp");
			oInst.bSetParameterValue(0, opInput);
			oInst.bSetParameterValue(1, asmMappingMesh);
			oInst.bSetParameterValue(2, vecUVWRepeat != null ? (Vector3)vecUVWRepeat : new Vector3(0f,0f,0f));
			oInst.bSetParameterValue(3, vecUVWOffset != null ? (Vector3)vecUVWOffset : new Vector3(0f,0f,0f));
			if (opReference != null)
				oInst.bSetParameterValue(4, opReference);
			if (asmSecondaryMesh != null)
				oInst.bSetParameterValue(5, asmSecondaryMesh);
			oInst.bSetParameterValue(6, strRepeat);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				denReturn0 = null;
				return;
			}
			denReturn0 = oInst.oGetDensityReturn(0);
		}

		/** <summary>Warps `opInput` to the UVW coordinate space of `asmMappingMesh`, which must contain valid UV coordinates.<br/>`opInput` - can be a density field or an assembly. If `opInput` is an assembly, it will be automatically scaled to the correct size and voxelized.<br/>`asmMappingMesh` - assembly onto which `opInput` will be mapped. Must contain UV coordinates.<br/>`vecUVWRepeat` can be used to specify the number of repetitions along the U and V coordinates, and thickness along the surface normal.<br/>`vecUVWOffset` can be used to shift geoInput in the UV plane and/or towards or away from the surface of the mapping mesh.<br/>`opReference` - if provided, the bounding box of this operand will be used to determine the part of `opInput` mapped to the normalized UV space. This can be used in case `opInput` doesn't correspond directly to the entire normalized UV space.<br/>`asmSecondaryMesh` - optional secondary mesh with UV coordinates. If provided, `opInput` will be mapped between the primary and secondary meshes. Note that it is the density of the primary mesh that determines the quality of the resulting object.`strRepeat` - repeating mode when sampling the voxel field. Possible options are: none (or false), both (or true), u, v, and auto. When set to 'auto', the repeating mode for U and V is enabled if the respective vecUVWRepeat axis value is >= 1, otherwise disabled.</summary> */
		public static void Run(out DensityField denReturn0, Assembly opInput, Assembly asmMappingMesh, Vector3? vecUVWRepeat = null, Vector3? vecUVWOffset = null, Geometry opReference = null, Assembly asmSecondaryMesh = null, string strRepeat = "none")
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("UVWWarp");
			oInst.bSetParameterValue(0, opInput);
			oInst.bSetParameterValue(1, asmMappingMesh);
			oInst.bSetParameterValue(2, vecUVWRepeat != null ? (Vector3)vecUVWRepeat : new Vector3(0f,0f,0f));
			oInst.bSetParameterValue(3, vecUVWOffset != null ? (Vector3)vecUVWOffset : new Vector3(0f,0f,0f));
			if (opReference != null)
				oInst.bSetParameterValue(4, opReference);
			if (asmSecondaryMesh != null)
				oInst.bSetParameterValue(5, asmSecondaryMesh);
			oInst.bSetParameterValue(6, strRepeat);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				denReturn0 = null;
				return;
			}
			denReturn0 = oInst.oGetDensityReturn(0);
		}

		/** <summary>Warps `opInput` to the UVW coordinate space of `asmMappingMesh`, which must contain valid UV coordinates.<br/>`opInput` - can be a density field or an assembly. If `opInput` is an assembly, it will be automatically scaled to the correct size and voxelized.<br/>`asmMappingMesh` - assembly onto which `opInput` will be mapped. Must contain UV coordinates.<br/>`vecUVWRepeat` can be used to specify the number of repetitions along the U and V coordinates, and thickness along the surface normal.<br/>`vecUVWOffset` can be used to shift geoInput in the UV plane and/or towards or away from the surface of the mapping mesh.<br/>`opReference` - if provided, the bounding box of this operand will be used to determine the part of `opInput` mapped to the normalized UV space. This can be used in case `opInput` doesn't correspond directly to the entire normalized UV space.<br/>`asmSecondaryMesh` - optional secondary mesh with UV coordinates. If provided, `opInput` will be mapped between the primary and secondary meshes. Note that it is the density of the primary mesh that determines the quality of the resulting object.`strRepeat` - repeating mode when sampling the voxel field. Possible options are: none (or false), both (or true), u, v, and auto. When set to 'auto', the repeating mode for U and V is enabled if the respective vecUVWRepeat axis value is >= 1, otherwise disabled.</summary> */
		public static void Run(out DensityField denReturn0, Assembly opInput, Assembly asmMappingMesh, Vector3? vecUVWRepeat = null, Vector3? vecUVWOffset = null, Assembly opReference = null, Assembly asmSecondaryMesh = null, string strRepeat = "none")
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("UVWWarp");
			oInst.bSetParameterValue(0, opInput);
			oInst.bSetParameterValue(1, asmMappingMesh);
			oInst.bSetParameterValue(2, vecUVWRepeat != null ? (Vector3)vecUVWRepeat : new Vector3(0f,0f,0f));
			oInst.bSetParameterValue(3, vecUVWOffset != null ? (Vector3)vecUVWOffset : new Vector3(0f,0f,0f));
			if (opReference != null)
				oInst.bSetParameterValue(4, opReference);
			if (asmSecondaryMesh != null)
				oInst.bSetParameterValue(5, asmSecondaryMesh);
			oInst.bSetParameterValue(6, strRepeat);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				denReturn0 = null;
				return;
			}
			denReturn0 = oInst.oGetDensityReturn(0);
		}

		/** <summary>Warps `opInput` to the UVW coordinate space of `asmMappingMesh`, which must contain valid UV coordinates.<br/>`opInput` - can be a density field or an assembly. If `opInput` is an assembly, it will be automatically scaled to the correct size and voxelized.<br/>`asmMappingMesh` - assembly onto which `opInput` will be mapped. Must contain UV coordinates.<br/>`vecUVWRepeat` can be used to specify the number of repetitions along the U and V coordinates, and thickness along the surface normal.<br/>`vecUVWOffset` can be used to shift geoInput in the UV plane and/or towards or away from the surface of the mapping mesh.<br/>`opReference` - if provided, the bounding box of this operand will be used to determine the part of `opInput` mapped to the normalized UV space. This can be used in case `opInput` doesn't correspond directly to the entire normalized UV space.<br/>`asmSecondaryMesh` - optional secondary mesh with UV coordinates. If provided, `opInput` will be mapped between the primary and secondary meshes. Note that it is the density of the primary mesh that determines the quality of the resulting object.`strRepeat` - repeating mode when sampling the voxel field. Possible options are: none (or false), both (or true), u, v, and auto. When set to 'auto', the repeating mode for U and V is enabled if the respective vecUVWRepeat axis value is >= 1, otherwise disabled.</summary> */
		public static void Run(out DensityField denReturn0, Assembly opInput, Assembly asmMappingMesh, Vector3? vecUVWRepeat = null, Vector3? vecUVWOffset = null, Lattice opReference = null, Assembly asmSecondaryMesh = null, string strRepeat = "none")
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("UVWWarp");
			oInst.bSetParameterValue(0, opInput);
			oInst.bSetParameterValue(1, asmMappingMesh);
			oInst.bSetParameterValue(2, vecUVWRepeat != null ? (Vector3)vecUVWRepeat : new Vector3(0f,0f,0f));
			oInst.bSetParameterValue(3, vecUVWOffset != null ? (Vector3)vecUVWOffset : new Vector3(0f,0f,0f));
			if (opReference != null)
				oInst.bSetParameterValue(4, opReference);
			if (asmSecondaryMesh != null)
				oInst.bSetParameterValue(5, asmSecondaryMesh);
			oInst.bSetParameterValue(6, strRepeat);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				denReturn0 = null;
				return;
			}
			denReturn0 = oInst.oGetDensityReturn(0);
		}

		/** <summary>Warps `opInput` to the UVW coordinate space of `asmMappingMesh`, which must contain valid UV coordinates.<br/>`opInput` - can be a density field or an assembly. If `opInput` is an assembly, it will be automatically scaled to the correct size and voxelized.<br/>`asmMappingMesh` - assembly onto which `opInput` will be mapped. Must contain UV coordinates.<br/>`vecUVWRepeat` can be used to specify the number of repetitions along the U and V coordinates, and thickness along the surface normal.<br/>`vecUVWOffset` can be used to shift geoInput in the UV plane and/or towards or away from the surface of the mapping mesh.<br/>`opReference` - if provided, the bounding box of this operand will be used to determine the part of `opInput` mapped to the normalized UV space. This can be used in case `opInput` doesn't correspond directly to the entire normalized UV space.<br/>`asmSecondaryMesh` - optional secondary mesh with UV coordinates. If provided, `opInput` will be mapped between the primary and secondary meshes. Note that it is the density of the primary mesh that determines the quality of the resulting object.`strRepeat` - repeating mode when sampling the voxel field. Possible options are: none (or false), both (or true), u, v, and auto. When set to 'auto', the repeating mode for U and V is enabled if the respective vecUVWRepeat axis value is >= 1, otherwise disabled.</summary> */
		public static void Run(out DensityField denReturn0, Assembly opInput, Assembly asmMappingMesh, Vector3? vecUVWRepeat = null, Vector3? vecUVWOffset = null, OrientedPointCloud opReference = null, Assembly asmSecondaryMesh = null, string strRepeat = "none")
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("UVWWarp");
			oInst.bSetParameterValue(0, opInput);
			oInst.bSetParameterValue(1, asmMappingMesh);
			oInst.bSetParameterValue(2, vecUVWRepeat != null ? (Vector3)vecUVWRepeat : new Vector3(0f,0f,0f));
			oInst.bSetParameterValue(3, vecUVWOffset != null ? (Vector3)vecUVWOffset : new Vector3(0f,0f,0f));
			if (opReference != null)
				oInst.bSetParameterValue(4, opReference);
			if (asmSecondaryMesh != null)
				oInst.bSetParameterValue(5, asmSecondaryMesh);
			oInst.bSetParameterValue(6, strRepeat);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				denReturn0 = null;
				return;
			}
			denReturn0 = oInst.oGetDensityReturn(0);
		}

		/** <summary>Warps `opInput` to the UVW coordinate space of `asmMappingMesh`, which must contain valid UV coordinates.<br/>`opInput` - can be a density field or an assembly. If `opInput` is an assembly, it will be automatically scaled to the correct size and voxelized.<br/>`asmMappingMesh` - assembly onto which `opInput` will be mapped. Must contain UV coordinates.<br/>`vecUVWRepeat` can be used to specify the number of repetitions along the U and V coordinates, and thickness along the surface normal.<br/>`vecUVWOffset` can be used to shift geoInput in the UV plane and/or towards or away from the surface of the mapping mesh.<br/>`opReference` - if provided, the bounding box of this operand will be used to determine the part of `opInput` mapped to the normalized UV space. This can be used in case `opInput` doesn't correspond directly to the entire normalized UV space.<br/>`asmSecondaryMesh` - optional secondary mesh with UV coordinates. If provided, `opInput` will be mapped between the primary and secondary meshes. Note that it is the density of the primary mesh that determines the quality of the resulting object.`strRepeat` - repeating mode when sampling the voxel field. Possible options are: none (or false), both (or true), u, v, and auto. When set to 'auto', the repeating mode for U and V is enabled if the respective vecUVWRepeat axis value is >= 1, otherwise disabled.</summary> */
		public static void Run(out DensityField denReturn0, Assembly opInput, Assembly asmMappingMesh, Vector3? vecUVWRepeat = null, Vector3? vecUVWOffset = null, DensityField opReference = null, Assembly asmSecondaryMesh = null, string strRepeat = "none")
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("UVWWarp");
			oInst.bSetParameterValue(0, opInput);
			oInst.bSetParameterValue(1, asmMappingMesh);
			oInst.bSetParameterValue(2, vecUVWRepeat != null ? (Vector3)vecUVWRepeat : new Vector3(0f,0f,0f));
			oInst.bSetParameterValue(3, vecUVWOffset != null ? (Vector3)vecUVWOffset : new Vector3(0f,0f,0f));
			if (opReference != null)
				oInst.bSetParameterValue(4, opReference);
			if (asmSecondaryMesh != null)
				oInst.bSetParameterValue(5, asmSecondaryMesh);
			oInst.bSetParameterValue(6, strRepeat);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				denReturn0 = null;
				return;
			}
			denReturn0 = oInst.oGetDensityReturn(0);
		}

		/** <summary>Warps `opInput` to the UVW coordinate space of `asmMappingMesh`, which must contain valid UV coordinates.<br/>`opInput` - can be a density field or an assembly. If `opInput` is an assembly, it will be automatically scaled to the correct size and voxelized.<br/>`asmMappingMesh` - assembly onto which `opInput` will be mapped. Must contain UV coordinates.<br/>`vecUVWRepeat` can be used to specify the number of repetitions along the U and V coordinates, and thickness along the surface normal.<br/>`vecUVWOffset` can be used to shift geoInput in the UV plane and/or towards or away from the surface of the mapping mesh.<br/>`opReference` - if provided, the bounding box of this operand will be used to determine the part of `opInput` mapped to the normalized UV space. This can be used in case `opInput` doesn't correspond directly to the entire normalized UV space.<br/>`asmSecondaryMesh` - optional secondary mesh with UV coordinates. If provided, `opInput` will be mapped between the primary and secondary meshes. Note that it is the density of the primary mesh that determines the quality of the resulting object.`strRepeat` - repeating mode when sampling the voxel field. Possible options are: none (or false), both (or true), u, v, and auto. When set to 'auto', the repeating mode for U and V is enabled if the respective vecUVWRepeat axis value is >= 1, otherwise disabled.</summary> */
		public static void Run(out DensityField denReturn0, Assembly opInput, Assembly asmMappingMesh, Vector3? vecUVWRepeat = null, Vector3? vecUVWOffset = null, UVMap opReference = null, Assembly asmSecondaryMesh = null, string strRepeat = "none")
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("UVWWarp");
			oInst.bSetParameterValue(0, opInput);
			oInst.bSetParameterValue(1, asmMappingMesh);
			oInst.bSetParameterValue(2, vecUVWRepeat != null ? (Vector3)vecUVWRepeat : new Vector3(0f,0f,0f));
			oInst.bSetParameterValue(3, vecUVWOffset != null ? (Vector3)vecUVWOffset : new Vector3(0f,0f,0f));
			if (opReference != null)
				oInst.bSetParameterValue(4, opReference);
			if (asmSecondaryMesh != null)
				oInst.bSetParameterValue(5, asmSecondaryMesh);
			oInst.bSetParameterValue(6, strRepeat);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				denReturn0 = null;
				return;
			}
			denReturn0 = oInst.oGetDensityReturn(0);
		}

		/** <summary>Warps `opInput` to the UVW coordinate space of `asmMappingMesh`, which must contain valid UV coordinates.<br/>`opInput` - can be a density field or an assembly. If `opInput` is an assembly, it will be automatically scaled to the correct size and voxelized.<br/>`asmMappingMesh` - assembly onto which `opInput` will be mapped. Must contain UV coordinates.<br/>`vecUVWRepeat` can be used to specify the number of repetitions along the U and V coordinates, and thickness along the surface normal.<br/>`vecUVWOffset` can be used to shift geoInput in the UV plane and/or towards or away from the surface of the mapping mesh.<br/>`opReference` - if provided, the bounding box of this operand will be used to determine the part of `opInput` mapped to the normalized UV space. This can be used in case `opInput` doesn't correspond directly to the entire normalized UV space.<br/>`asmSecondaryMesh` - optional secondary mesh with UV coordinates. If provided, `opInput` will be mapped between the primary and secondary meshes. Note that it is the density of the primary mesh that determines the quality of the resulting object.`strRepeat` - repeating mode when sampling the voxel field. Possible options are: none (or false), both (or true), u, v, and auto. When set to 'auto', the repeating mode for U and V is enabled if the respective vecUVWRepeat axis value is >= 1, otherwise disabled.</summary> */
		public static void Run(out DensityField denReturn0, DensityField opInput, Assembly asmMappingMesh, Vector3? vecUVWRepeat = null, Vector3? vecUVWOffset = null, Operand opReference = null, Assembly asmSecondaryMesh = null, string strRepeat = "none")
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("UVWWarp");
			oInst.bSetParameterValue(0, opInput);
			oInst.bSetParameterValue(1, asmMappingMesh);
			oInst.bSetParameterValue(2, vecUVWRepeat != null ? (Vector3)vecUVWRepeat : new Vector3(0f,0f,0f));
			oInst.bSetParameterValue(3, vecUVWOffset != null ? (Vector3)vecUVWOffset : new Vector3(0f,0f,0f));
			if (opReference != null)
				oInst.bSetParameterValue(4, opReference);
			if (asmSecondaryMesh != null)
				oInst.bSetParameterValue(5, asmSecondaryMesh);
			oInst.bSetParameterValue(6, strRepeat);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				denReturn0 = null;
				return;
			}
			denReturn0 = oInst.oGetDensityReturn(0);
		}

		/** <summary>Warps `opInput` to the UVW coordinate space of `asmMappingMesh`, which must contain valid UV coordinates.<br/>`opInput` - can be a density field or an assembly. If `opInput` is an assembly, it will be automatically scaled to the correct size and voxelized.<br/>`asmMappingMesh` - assembly onto which `opInput` will be mapped. Must contain UV coordinates.<br/>`vecUVWRepeat` can be used to specify the number of repetitions along the U and V coordinates, and thickness along the surface normal.<br/>`vecUVWOffset` can be used to shift geoInput in the UV plane and/or towards or away from the surface of the mapping mesh.<br/>`opReference` - if provided, the bounding box of this operand will be used to determine the part of `opInput` mapped to the normalized UV space. This can be used in case `opInput` doesn't correspond directly to the entire normalized UV space.<br/>`asmSecondaryMesh` - optional secondary mesh with UV coordinates. If provided, `opInput` will be mapped between the primary and secondary meshes. Note that it is the density of the primary mesh that determines the quality of the resulting object.`strRepeat` - repeating mode when sampling the voxel field. Possible options are: none (or false), both (or true), u, v, and auto. When set to 'auto', the repeating mode for U and V is enabled if the respective vecUVWRepeat axis value is >= 1, otherwise disabled.</summary> */
		public static void Run(out DensityField denReturn0, DensityField opInput, Assembly asmMappingMesh, Vector3? vecUVWRepeat = null, Vector3? vecUVWOffset = null, Geometry opReference = null, Assembly asmSecondaryMesh = null, string strRepeat = "none")
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("UVWWarp");
			oInst.bSetParameterValue(0, opInput);
			oInst.bSetParameterValue(1, asmMappingMesh);
			oInst.bSetParameterValue(2, vecUVWRepeat != null ? (Vector3)vecUVWRepeat : new Vector3(0f,0f,0f));
			oInst.bSetParameterValue(3, vecUVWOffset != null ? (Vector3)vecUVWOffset : new Vector3(0f,0f,0f));
			if (opReference != null)
				oInst.bSetParameterValue(4, opReference);
			if (asmSecondaryMesh != null)
				oInst.bSetParameterValue(5, asmSecondaryMesh);
			oInst.bSetParameterValue(6, strRepeat);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				denReturn0 = null;
				return;
			}
			denReturn0 = oInst.oGetDensityReturn(0);
		}

		/** <summary>Warps `opInput` to the UVW coordinate space of `asmMappingMesh`, which must contain valid UV coordinates.<br/>`opInput` - can be a density field or an assembly. If `opInput` is an assembly, it will be automatically scaled to the correct size and voxelized.<br/>`asmMappingMesh` - assembly onto which `opInput` will be mapped. Must contain UV coordinates.<br/>`vecUVWRepeat` can be used to specify the number of repetitions along the U and V coordinates, and thickness along the surface normal.<br/>`vecUVWOffset` can be used to shift geoInput in the UV plane and/or towards or away from the surface of the mapping mesh.<br/>`opReference` - if provided, the bounding box of this operand will be used to determine the part of `opInput` mapped to the normalized UV space. This can be used in case `opInput` doesn't correspond directly to the entire normalized UV space.<br/>`asmSecondaryMesh` - optional secondary mesh with UV coordinates. If provided, `opInput` will be mapped between the primary and secondary meshes. Note that it is the density of the primary mesh that determines the quality of the resulting object.`strRepeat` - repeating mode when sampling the voxel field. Possible options are: none (or false), both (or true), u, v, and auto. When set to 'auto', the repeating mode for U and V is enabled if the respective vecUVWRepeat axis value is >= 1, otherwise disabled.</summary> */
		public static void Run(out DensityField denReturn0, DensityField opInput, Assembly asmMappingMesh, Vector3? vecUVWRepeat = null, Vector3? vecUVWOffset = null, Assembly opReference = null, Assembly asmSecondaryMesh = null, string strRepeat = "none")
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("UVWWarp");
			oInst.bSetParameterValue(0, opInput);
			oInst.bSetParameterValue(1, asmMappingMesh);
			oInst.bSetParameterValue(2, vecUVWRepeat != null ? (Vector3)vecUVWRepeat : new Vector3(0f,0f,0f));
			oInst.bSetParameterValue(3, vecUVWOffset != null ? (Vector3)vecUVWOffset : new Vector3(0f,0f,0f));
			if (opReference != null)
				oInst.bSetParameterValue(4, opReference);
			if (asmSecondaryMesh != null)
				oInst.bSetParameterValue(5, asmSecondaryMesh);
			oInst.bSetParameterValue(6, strRepeat);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				denReturn0 = null;
				return;
			}
			denReturn0 = oInst.oGetDensityReturn(0);
		}

		/** <summary>Warps `opInput` to the UVW coordinate space of `asmMappingMesh`, which must contain valid UV coordinates.<br/>`opInput` - can be a density field or an assembly. If `opInput` is an assembly, it will be automatically scaled to the correct size and voxelized.<br/>`asmMappingMesh` - assembly onto which `opInput` will be mapped. Must contain UV coordinates.<br/>`vecUVWRepeat` can be used to specify the number of repetitions along the U and V coordinates, and thickness along the surface normal.<br/>`vecUVWOffset` can be used to shift geoInput in the UV plane and/or towards or away from the surface of the mapping mesh.<br/>`opReference` - if provided, the bounding box of this operand will be used to determine the part of `opInput` mapped to the normalized UV space. This can be used in case `opInput` doesn't correspond directly to the entire normalized UV space.<br/>`asmSecondaryMesh` - optional secondary mesh with UV coordinates. If provided, `opInput` will be mapped between the primary and secondary meshes. Note that it is the density of the primary mesh that determines the quality of the resulting object.`strRepeat` - repeating mode when sampling the voxel field. Possible options are: none (or false), both (or true), u, v, and auto. When set to 'auto', the repeating mode for U and V is enabled if the respective vecUVWRepeat axis value is >= 1, otherwise disabled.</summary> */
		public static void Run(out DensityField denReturn0, DensityField opInput, Assembly asmMappingMesh, Vector3? vecUVWRepeat = null, Vector3? vecUVWOffset = null, Lattice opReference = null, Assembly asmSecondaryMesh = null, string strRepeat = "none")
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("UVWWarp");
			oInst.bSetParameterValue(0, opInput);
			oInst.bSetParameterValue(1, asmMappingMesh);
			oInst.bSetParameterValue(2, vecUVWRepeat != null ? (Vector3)vecUVWRepeat : new Vector3(0f,0f,0f));
			oInst.bSetParameterValue(3, vecUVWOffset != null ? (Vector3)vecUVWOffset : new Vector3(0f,0f,0f));
			if (opReference != null)
				oInst.bSetParameterValue(4, opReference);
			if (asmSecondaryMesh != null)
				oInst.bSetParameterValue(5, asmSecondaryMesh);
			oInst.bSetParameterValue(6, strRepeat);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				denReturn0 = null;
				return;
			}
			denReturn0 = oInst.oGetDensityReturn(0);
		}

		/** <summary>Warps `opInput` to the UVW coordinate space of `asmMappingMesh`, which must contain valid UV coordinates.<br/>`opInput` - can be a density field or an assembly. If `opInput` is an assembly, it will be automatically scaled to the correct size and voxelized.<br/>`asmMappingMesh` - assembly onto which `opInput` will be mapped. Must contain UV coordinates.<br/>`vecUVWRepeat` can be used to specify the number of repetitions along the U and V coordinates, and thickness along the surface normal.<br/>`vecUVWOffset` can be used to shift geoInput in the UV plane and/or towards or away from the surface of the mapping mesh.<br/>`opReference` - if provided, the bounding box of this operand will be used to determine the part of `opInput` mapped to the normalized UV space. This can be used in case `opInput` doesn't correspond directly to the entire normalized UV space.<br/>`asmSecondaryMesh` - optional secondary mesh with UV coordinates. If provided, `opInput` will be mapped between the primary and secondary meshes. Note that it is the density of the primary mesh that determines the quality of the resulting object.`strRepeat` - repeating mode when sampling the voxel field. Possible options are: none (or false), both (or true), u, v, and auto. When set to 'auto', the repeating mode for U and V is enabled if the respective vecUVWRepeat axis value is >= 1, otherwise disabled.</summary> */
		public static void Run(out DensityField denReturn0, DensityField opInput, Assembly asmMappingMesh, Vector3? vecUVWRepeat = null, Vector3? vecUVWOffset = null, OrientedPointCloud opReference = null, Assembly asmSecondaryMesh = null, string strRepeat = "none")
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("UVWWarp");
			oInst.bSetParameterValue(0, opInput);
			oInst.bSetParameterValue(1, asmMappingMesh);
			oInst.bSetParameterValue(2, vecUVWRepeat != null ? (Vector3)vecUVWRepeat : new Vector3(0f,0f,0f));
			oInst.bSetParameterValue(3, vecUVWOffset != null ? (Vector3)vecUVWOffset : new Vector3(0f,0f,0f));
			if (opReference != null)
				oInst.bSetParameterValue(4, opReference);
			if (asmSecondaryMesh != null)
				oInst.bSetParameterValue(5, asmSecondaryMesh);
			oInst.bSetParameterValue(6, strRepeat);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				denReturn0 = null;
				return;
			}
			denReturn0 = oInst.oGetDensityReturn(0);
		}

		/** <summary>Warps `opInput` to the UVW coordinate space of `asmMappingMesh`, which must contain valid UV coordinates.<br/>`opInput` - can be a density field or an assembly. If `opInput` is an assembly, it will be automatically scaled to the correct size and voxelized.<br/>`asmMappingMesh` - assembly onto which `opInput` will be mapped. Must contain UV coordinates.<br/>`vecUVWRepeat` can be used to specify the number of repetitions along the U and V coordinates, and thickness along the surface normal.<br/>`vecUVWOffset` can be used to shift geoInput in the UV plane and/or towards or away from the surface of the mapping mesh.<br/>`opReference` - if provided, the bounding box of this operand will be used to determine the part of `opInput` mapped to the normalized UV space. This can be used in case `opInput` doesn't correspond directly to the entire normalized UV space.<br/>`asmSecondaryMesh` - optional secondary mesh with UV coordinates. If provided, `opInput` will be mapped between the primary and secondary meshes. Note that it is the density of the primary mesh that determines the quality of the resulting object.`strRepeat` - repeating mode when sampling the voxel field. Possible options are: none (or false), both (or true), u, v, and auto. When set to 'auto', the repeating mode for U and V is enabled if the respective vecUVWRepeat axis value is >= 1, otherwise disabled.</summary> */
		public static void Run(out DensityField denReturn0, DensityField opInput, Assembly asmMappingMesh, Vector3? vecUVWRepeat = null, Vector3? vecUVWOffset = null, DensityField opReference = null, Assembly asmSecondaryMesh = null, string strRepeat = "none")
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("UVWWarp");
			oInst.bSetParameterValue(0, opInput);
			oInst.bSetParameterValue(1, asmMappingMesh);
			oInst.bSetParameterValue(2, vecUVWRepeat != null ? (Vector3)vecUVWRepeat : new Vector3(0f,0f,0f));
			oInst.bSetParameterValue(3, vecUVWOffset != null ? (Vector3)vecUVWOffset : new Vector3(0f,0f,0f));
			if (opReference != null)
				oInst.bSetParameterValue(4, opReference);
			if (asmSecondaryMesh != null)
				oInst.bSetParameterValue(5, asmSecondaryMesh);
			oInst.bSetParameterValue(6, strRepeat);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				denReturn0 = null;
				return;
			}
			denReturn0 = oInst.oGetDensityReturn(0);
		}

		/** <summary>Warps `opInput` to the UVW coordinate space of `asmMappingMesh`, which must contain valid UV coordinates.<br/>`opInput` - can be a density field or an assembly. If `opInput` is an assembly, it will be automatically scaled to the correct size and voxelized.<br/>`asmMappingMesh` - assembly onto which `opInput` will be mapped. Must contain UV coordinates.<br/>`vecUVWRepeat` can be used to specify the number of repetitions along the U and V coordinates, and thickness along the surface normal.<br/>`vecUVWOffset` can be used to shift geoInput in the UV plane and/or towards or away from the surface of the mapping mesh.<br/>`opReference` - if provided, the bounding box of this operand will be used to determine the part of `opInput` mapped to the normalized UV space. This can be used in case `opInput` doesn't correspond directly to the entire normalized UV space.<br/>`asmSecondaryMesh` - optional secondary mesh with UV coordinates. If provided, `opInput` will be mapped between the primary and secondary meshes. Note that it is the density of the primary mesh that determines the quality of the resulting object.`strRepeat` - repeating mode when sampling the voxel field. Possible options are: none (or false), both (or true), u, v, and auto. When set to 'auto', the repeating mode for U and V is enabled if the respective vecUVWRepeat axis value is >= 1, otherwise disabled.</summary> */
		public static void Run(out DensityField denReturn0, DensityField opInput, Assembly asmMappingMesh, Vector3? vecUVWRepeat = null, Vector3? vecUVWOffset = null, UVMap opReference = null, Assembly asmSecondaryMesh = null, string strRepeat = "none")
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("UVWWarp");
			oInst.bSetParameterValue(0, opInput);
			oInst.bSetParameterValue(1, asmMappingMesh);
			oInst.bSetParameterValue(2, vecUVWRepeat != null ? (Vector3)vecUVWRepeat : new Vector3(0f,0f,0f));
			oInst.bSetParameterValue(3, vecUVWOffset != null ? (Vector3)vecUVWOffset : new Vector3(0f,0f,0f));
			if (opReference != null)
				oInst.bSetParameterValue(4, opReference);
			if (asmSecondaryMesh != null)
				oInst.bSetParameterValue(5, asmSecondaryMesh);
			oInst.bSetParameterValue(6, strRepeat);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				denReturn0 = null;
				return;
			}
			denReturn0 = oInst.oGetDensityReturn(0);
		}
	}

	public static partial class UVWWarpGeo
	{
		/** <summary>Warps a lattice or assembly `geoInput` using the UVW coordinates of `asmMappingMesh`.<br/>`vecUVWRepeat` can be used to specify the number of repetitions along the U, V and W coordinates.<br/>`vecUVWOffset` can be used to shift `geoInput` in the UV plane and/or towards or away from the surface of the mapping mesh.<br/>`opReference` if provided, will be used to calculate the extents of the input UV coordinate space. If empty, the bounding box of `geoInput` will be used instead.<br/>`asmSecondaryMesh` - optional secondary mesh with UV coordinates. If provided, `geoInput` will be mapped between the primary and secondary meshes.</summary> */
		public static void Run(out Assembly asmReturn0, Assembly geoInput, Assembly asmMappingMesh, Vector3? vecUVWRepeat = null, Vector3? vecUVWOffset = null, Geometry opReference = null, Assembly asmSecondaryMesh = null)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("UVWWarpGeo");
			oInst.bSetParameterValue(0, geoInput);
			oInst.bSetParameterValue(1, asmMappingMesh);
			oInst.bSetParameterValue(2, vecUVWRepeat != null ? (Vector3)vecUVWRepeat : new Vector3(0f,0f,0f));
			oInst.bSetParameterValue(3, vecUVWOffset != null ? (Vector3)vecUVWOffset : new Vector3(0f,0f,0f));
			if (opReference != null)
				oInst.bSetParameterValue(4, opReference);
			if (asmSecondaryMesh != null)
				oInst.bSetParameterValue(5, asmSecondaryMesh);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				asmReturn0 = null;
				return;
			}
			asmReturn0 = oInst.oGetAssemblyReturn(0);
		}

		/** <summary>Warps a lattice or assembly `geoInput` using the UVW coordinates of `asmMappingMesh`.<br/>`vecUVWRepeat` can be used to specify the number of repetitions along the U, V and W coordinates.<br/>`vecUVWOffset` can be used to shift `geoInput` in the UV plane and/or towards or away from the surface of the mapping mesh.<br/>`opReference` if provided, will be used to calculate the extents of the input UV coordinate space. If empty, the bounding box of `geoInput` will be used instead.<br/>`asmSecondaryMesh` - optional secondary mesh with UV coordinates. If provided, `geoInput` will be mapped between the primary and secondary meshes.</summary> */
		public static void Run(out Assembly asmReturn0, Assembly geoInput, Assembly asmMappingMesh, Vector3? vecUVWRepeat = null, Vector3? vecUVWOffset = null, Assembly opReference = null, Assembly asmSecondaryMesh = null)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("UVWWarpGeo");
			oInst.bSetParameterValue(0, geoInput);
			oInst.bSetParameterValue(1, asmMappingMesh);
			oInst.bSetParameterValue(2, vecUVWRepeat != null ? (Vector3)vecUVWRepeat : new Vector3(0f,0f,0f));
			oInst.bSetParameterValue(3, vecUVWOffset != null ? (Vector3)vecUVWOffset : new Vector3(0f,0f,0f));
			if (opReference != null)
				oInst.bSetParameterValue(4, opReference);
			if (asmSecondaryMesh != null)
				oInst.bSetParameterValue(5, asmSecondaryMesh);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				asmReturn0 = null;
				return;
			}
			asmReturn0 = oInst.oGetAssemblyReturn(0);
		}

		/** <summary>Warps a lattice or assembly `geoInput` using the UVW coordinates of `asmMappingMesh`.<br/>`vecUVWRepeat` can be used to specify the number of repetitions along the U, V and W coordinates.<br/>`vecUVWOffset` can be used to shift `geoInput` in the UV plane and/or towards or away from the surface of the mapping mesh.<br/>`opReference` if provided, will be used to calculate the extents of the input UV coordinate space. If empty, the bounding box of `geoInput` will be used instead.<br/>`asmSecondaryMesh` - optional secondary mesh with UV coordinates. If provided, `geoInput` will be mapped between the primary and secondary meshes.</summary> */
		public static void Run(out Assembly asmReturn0, Assembly geoInput, Assembly asmMappingMesh, Vector3? vecUVWRepeat = null, Vector3? vecUVWOffset = null, Lattice opReference = null, Assembly asmSecondaryMesh = null)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("UVWWarpGeo");
			oInst.bSetParameterValue(0, geoInput);
			oInst.bSetParameterValue(1, asmMappingMesh);
			oInst.bSetParameterValue(2, vecUVWRepeat != null ? (Vector3)vecUVWRepeat : new Vector3(0f,0f,0f));
			oInst.bSetParameterValue(3, vecUVWOffset != null ? (Vector3)vecUVWOffset : new Vector3(0f,0f,0f));
			if (opReference != null)
				oInst.bSetParameterValue(4, opReference);
			if (asmSecondaryMesh != null)
				oInst.bSetParameterValue(5, asmSecondaryMesh);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				asmReturn0 = null;
				return;
			}
			asmReturn0 = oInst.oGetAssemblyReturn(0);
		}

		/** <summary>Warps a lattice or assembly `geoInput` using the UVW coordinates of `asmMappingMesh`.<br/>`vecUVWRepeat` can be used to specify the number of repetitions along the U, V and W coordinates.<br/>`vecUVWOffset` can be used to shift `geoInput` in the UV plane and/or towards or away from the surface of the mapping mesh.<br/>`opReference` if provided, will be used to calculate the extents of the input UV coordinate space. If empty, the bounding box of `geoInput` will be used instead.<br/>`asmSecondaryMesh` - optional secondary mesh with UV coordinates. If provided, `geoInput` will be mapped between the primary and secondary meshes.</summary> */
		public static void Run(out Assembly asmReturn0, Assembly geoInput, Assembly asmMappingMesh, Vector3? vecUVWRepeat = null, Vector3? vecUVWOffset = null, OrientedPointCloud opReference = null, Assembly asmSecondaryMesh = null)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("UVWWarpGeo");
			oInst.bSetParameterValue(0, geoInput);
			oInst.bSetParameterValue(1, asmMappingMesh);
			oInst.bSetParameterValue(2, vecUVWRepeat != null ? (Vector3)vecUVWRepeat : new Vector3(0f,0f,0f));
			oInst.bSetParameterValue(3, vecUVWOffset != null ? (Vector3)vecUVWOffset : new Vector3(0f,0f,0f));
			if (opReference != null)
				oInst.bSetParameterValue(4, opReference);
			if (asmSecondaryMesh != null)
				oInst.bSetParameterValue(5, asmSecondaryMesh);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				asmReturn0 = null;
				return;
			}
			asmReturn0 = oInst.oGetAssemblyReturn(0);
		}

		/** <summary>Warps a lattice or assembly `geoInput` using the UVW coordinates of `asmMappingMesh`.<br/>`vecUVWRepeat` can be used to specify the number of repetitions along the U, V and W coordinates.<br/>`vecUVWOffset` can be used to shift `geoInput` in the UV plane and/or towards or away from the surface of the mapping mesh.<br/>`opReference` if provided, will be used to calculate the extents of the input UV coordinate space. If empty, the bounding box of `geoInput` will be used instead.<br/>`asmSecondaryMesh` - optional secondary mesh with UV coordinates. If provided, `geoInput` will be mapped between the primary and secondary meshes.</summary> */
		public static void Run(out Assembly asmReturn0, Assembly geoInput, Assembly asmMappingMesh, Vector3? vecUVWRepeat = null, Vector3? vecUVWOffset = null, DensityField opReference = null, Assembly asmSecondaryMesh = null)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("UVWWarpGeo");
			oInst.bSetParameterValue(0, geoInput);
			oInst.bSetParameterValue(1, asmMappingMesh);
			oInst.bSetParameterValue(2, vecUVWRepeat != null ? (Vector3)vecUVWRepeat : new Vector3(0f,0f,0f));
			oInst.bSetParameterValue(3, vecUVWOffset != null ? (Vector3)vecUVWOffset : new Vector3(0f,0f,0f));
			if (opReference != null)
				oInst.bSetParameterValue(4, opReference);
			if (asmSecondaryMesh != null)
				oInst.bSetParameterValue(5, asmSecondaryMesh);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				asmReturn0 = null;
				return;
			}
			asmReturn0 = oInst.oGetAssemblyReturn(0);
		}

		/** <summary>Warps a lattice or assembly `geoInput` using the UVW coordinates of `asmMappingMesh`.<br/>`vecUVWRepeat` can be used to specify the number of repetitions along the U, V and W coordinates.<br/>`vecUVWOffset` can be used to shift `geoInput` in the UV plane and/or towards or away from the surface of the mapping mesh.<br/>`opReference` if provided, will be used to calculate the extents of the input UV coordinate space. If empty, the bounding box of `geoInput` will be used instead.<br/>`asmSecondaryMesh` - optional secondary mesh with UV coordinates. If provided, `geoInput` will be mapped between the primary and secondary meshes.</summary> */
		public static void Run(out Lattice latReturn0, Lattice geoInput, Assembly asmMappingMesh, Vector3? vecUVWRepeat = null, Vector3? vecUVWOffset = null, Geometry opReference = null, Assembly asmSecondaryMesh = null)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("UVWWarpGeo");
			oInst.bSetParameterValue(0, geoInput);
			oInst.bSetParameterValue(1, asmMappingMesh);
			oInst.bSetParameterValue(2, vecUVWRepeat != null ? (Vector3)vecUVWRepeat : new Vector3(0f,0f,0f));
			oInst.bSetParameterValue(3, vecUVWOffset != null ? (Vector3)vecUVWOffset : new Vector3(0f,0f,0f));
			if (opReference != null)
				oInst.bSetParameterValue(4, opReference);
			if (asmSecondaryMesh != null)
				oInst.bSetParameterValue(5, asmSecondaryMesh);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				latReturn0 = null;
				return;
			}
			latReturn0 = oInst.oGetLatticeReturn(0);
		}

		/** <summary>Warps a lattice or assembly `geoInput` using the UVW coordinates of `asmMappingMesh`.<br/>`vecUVWRepeat` can be used to specify the number of repetitions along the U, V and W coordinates.<br/>`vecUVWOffset` can be used to shift `geoInput` in the UV plane and/or towards or away from the surface of the mapping mesh.<br/>`opReference` if provided, will be used to calculate the extents of the input UV coordinate space. If empty, the bounding box of `geoInput` will be used instead.<br/>`asmSecondaryMesh` - optional secondary mesh with UV coordinates. If provided, `geoInput` will be mapped between the primary and secondary meshes.</summary> */
		public static void Run(out Lattice latReturn0, Lattice geoInput, Assembly asmMappingMesh, Vector3? vecUVWRepeat = null, Vector3? vecUVWOffset = null, Assembly opReference = null, Assembly asmSecondaryMesh = null)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("UVWWarpGeo");
			oInst.bSetParameterValue(0, geoInput);
			oInst.bSetParameterValue(1, asmMappingMesh);
			oInst.bSetParameterValue(2, vecUVWRepeat != null ? (Vector3)vecUVWRepeat : new Vector3(0f,0f,0f));
			oInst.bSetParameterValue(3, vecUVWOffset != null ? (Vector3)vecUVWOffset : new Vector3(0f,0f,0f));
			if (opReference != null)
				oInst.bSetParameterValue(4, opReference);
			if (asmSecondaryMesh != null)
				oInst.bSetParameterValue(5, asmSecondaryMesh);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				latReturn0 = null;
				return;
			}
			latReturn0 = oInst.oGetLatticeReturn(0);
		}

		/** <summary>Warps a lattice or assembly `geoInput` using the UVW coordinates of `asmMappingMesh`.<br/>`vecUVWRepeat` can be used to specify the number of repetitions along the U, V and W coordinates.<br/>`vecUVWOffset` can be used to shift `geoInput` in the UV plane and/or towards or away from the surface of the mapping mesh.<br/>`opReference` if provided, will be used to calculate the extents of the input UV coordinate space. If empty, the bounding box of `geoInput` will be used instead.<br/>`asmSecondaryMesh` - optional secondary mesh with UV coordinates. If provided, `geoInput` will be mapped between the primary and secondary meshes.</summary> */
		public static void Run(out Lattice latReturn0, Lattice geoInput, Assembly asmMappingMesh, Vector3? vecUVWRepeat = null, Vector3? vecUVWOffset = null, Lattice opReference = null, Assembly asmSecondaryMesh = null)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("UVWWarpGeo");
			oInst.bSetParameterValue(0, geoInput);
			oInst.bSetParameterValue(1, asmMappingMesh);
			oInst.bSetParameterValue(2, vecUVWRepeat != null ? (Vector3)vecUVWRepeat : new Vector3(0f,0f,0f));
			oInst.bSetParameterValue(3, vecUVWOffset != null ? (Vector3)vecUVWOffset : new Vector3(0f,0f,0f));
			if (opReference != null)
				oInst.bSetParameterValue(4, opReference);
			if (asmSecondaryMesh != null)
				oInst.bSetParameterValue(5, asmSecondaryMesh);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				latReturn0 = null;
				return;
			}
			latReturn0 = oInst.oGetLatticeReturn(0);
		}

		/** <summary>Warps a lattice or assembly `geoInput` using the UVW coordinates of `asmMappingMesh`.<br/>`vecUVWRepeat` can be used to specify the number of repetitions along the U, V and W coordinates.<br/>`vecUVWOffset` can be used to shift `geoInput` in the UV plane and/or towards or away from the surface of the mapping mesh.<br/>`opReference` if provided, will be used to calculate the extents of the input UV coordinate space. If empty, the bounding box of `geoInput` will be used instead.<br/>`asmSecondaryMesh` - optional secondary mesh with UV coordinates. If provided, `geoInput` will be mapped between the primary and secondary meshes.</summary> */
		public static void Run(out Lattice latReturn0, Lattice geoInput, Assembly asmMappingMesh, Vector3? vecUVWRepeat = null, Vector3? vecUVWOffset = null, OrientedPointCloud opReference = null, Assembly asmSecondaryMesh = null)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("UVWWarpGeo");
			oInst.bSetParameterValue(0, geoInput);
			oInst.bSetParameterValue(1, asmMappingMesh);
			oInst.bSetParameterValue(2, vecUVWRepeat != null ? (Vector3)vecUVWRepeat : new Vector3(0f,0f,0f));
			oInst.bSetParameterValue(3, vecUVWOffset != null ? (Vector3)vecUVWOffset : new Vector3(0f,0f,0f));
			if (opReference != null)
				oInst.bSetParameterValue(4, opReference);
			if (asmSecondaryMesh != null)
				oInst.bSetParameterValue(5, asmSecondaryMesh);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				latReturn0 = null;
				return;
			}
			latReturn0 = oInst.oGetLatticeReturn(0);
		}

		/** <summary>Warps a lattice or assembly `geoInput` using the UVW coordinates of `asmMappingMesh`.<br/>`vecUVWRepeat` can be used to specify the number of repetitions along the U, V and W coordinates.<br/>`vecUVWOffset` can be used to shift `geoInput` in the UV plane and/or towards or away from the surface of the mapping mesh.<br/>`opReference` if provided, will be used to calculate the extents of the input UV coordinate space. If empty, the bounding box of `geoInput` will be used instead.<br/>`asmSecondaryMesh` - optional secondary mesh with UV coordinates. If provided, `geoInput` will be mapped between the primary and secondary meshes.</summary> */
		public static void Run(out Lattice latReturn0, Lattice geoInput, Assembly asmMappingMesh, Vector3? vecUVWRepeat = null, Vector3? vecUVWOffset = null, DensityField opReference = null, Assembly asmSecondaryMesh = null)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("UVWWarpGeo");
			oInst.bSetParameterValue(0, geoInput);
			oInst.bSetParameterValue(1, asmMappingMesh);
			oInst.bSetParameterValue(2, vecUVWRepeat != null ? (Vector3)vecUVWRepeat : new Vector3(0f,0f,0f));
			oInst.bSetParameterValue(3, vecUVWOffset != null ? (Vector3)vecUVWOffset : new Vector3(0f,0f,0f));
			if (opReference != null)
				oInst.bSetParameterValue(4, opReference);
			if (asmSecondaryMesh != null)
				oInst.bSetParameterValue(5, asmSecondaryMesh);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				latReturn0 = null;
				return;
			}
			latReturn0 = oInst.oGetLatticeReturn(0);
		}
	}

	public static partial class VariableOffsetMesh
	{
		/** <summary>Voxelizes a mesh while offsetting its triangles by different distances based on their materials and a dictionary file.<br/>Note that the input assembly has to have materials (i.e. be imported from an .OBJ file).<br/>The dictionary file is a simple text file with color / offset pairs, one per line.<br/>`asmInput` - the input assembly to be voxelized and offset.<br/>`strOffsetDictionary` - text file with colors and their assigned offsets.</summary> */
		public static void Run(out DensityField denReturn0, Assembly asmInput, [Attributes.Parameter(typeof(Attributes.FileParameter))] string strOffsetDictionary)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("VariableOffsetMesh");
			oInst.bSetParameterValue(0, asmInput);
			oInst.bSetParameterValue(1, strOffsetDictionary);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				denReturn0 = null;
				return;
			}
			denReturn0 = oInst.oGetDensityReturn(0);
		}
	}

	public static partial class Voxelize
	{
		/** <summary>Converts any geometry-type operand into a density voxel field.</summary> */
		[Attributes.Modifier]
		public static void Run(out DensityField denReturn0, Geometry geoInput)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("Voxelize");
			oInst.bSetParameterValue(0, geoInput);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				denReturn0 = null;
				return;
			}
			denReturn0 = oInst.oGetDensityReturn(0);
		}

		/** <summary>Converts any geometry-type operand into a density voxel field.</summary> */
		[Attributes.Modifier]
		public static void Run(out DensityField denReturn0, Assembly geoInput)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("Voxelize");
			oInst.bSetParameterValue(0, geoInput);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				denReturn0 = null;
				return;
			}
			denReturn0 = oInst.oGetDensityReturn(0);
		}

		/** <summary>Converts any geometry-type operand into a density voxel field.</summary> */
		[Attributes.Modifier]
		public static void Run(out DensityField denReturn0, Lattice geoInput)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("Voxelize");
			oInst.bSetParameterValue(0, geoInput);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				denReturn0 = null;
				return;
			}
			denReturn0 = oInst.oGetDensityReturn(0);
		}

		/** <summary>Converts any geometry-type operand into a density voxel field.</summary> */
		[Attributes.Modifier]
		public static void Run(out DensityField denReturn0, OrientedPointCloud geoInput)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("Voxelize");
			oInst.bSetParameterValue(0, geoInput);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				denReturn0 = null;
				return;
			}
			denReturn0 = oInst.oGetDensityReturn(0);
		}
	}


	//---------
	// Outputs
	//---------

	public static partial class AdjustPrintVolume
	{
		/** <summary>Adjusts the print volume to fit the bounding box of the operand.</summary> */
		public static void Run(Assembly op, double fScaleFactor = 0)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("AdjustPrintVolume");
			oInst.bSetParameterValue(0, op);
			oInst.bSetParameterValue(1, fScaleFactor);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				return;
			}
		}

		/** <summary>Adjusts the print volume to fit the bounding box of the operand.</summary> */
		public static void Run(Lattice op, double fScaleFactor = 0)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("AdjustPrintVolume");
			oInst.bSetParameterValue(0, op);
			oInst.bSetParameterValue(1, fScaleFactor);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				return;
			}
		}

		/** <summary>Adjusts the print volume to fit the bounding box of the operand.</summary> */
		public static void Run(DensityField op, double fScaleFactor = 0)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("AdjustPrintVolume");
			oInst.bSetParameterValue(0, op);
			oInst.bSetParameterValue(1, fScaleFactor);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				return;
			}
		}
	}

	public static partial class CalculateProperties
	{
		/** <summary>Calculate properties of the operand and write them to a Json file.<br/>`opInput` - the operand to calculate the properties for.<br/>`strFileName` - name of the file that will be written.<br/>`bVerbose` - if set to false the Json file will only contain information about the operand.</summary> */
		public static void Run(Assembly opInput, [Attributes.Parameter(typeof(Attributes.FileParameter))] string strFileName, bool bVerbose = true)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("CalculateProperties");
			oInst.bSetParameterValue(0, opInput);
			oInst.bSetParameterValue(1, strFileName);
			oInst.bSetParameterValue(2, bVerbose);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				return;
			}
		}

		/** <summary>Calculate properties of the operand and write them to a Json file.<br/>`opInput` - the operand to calculate the properties for.<br/>`strFileName` - name of the file that will be written.<br/>`bVerbose` - if set to false the Json file will only contain information about the operand.</summary> */
		public static void Run(Lattice opInput, [Attributes.Parameter(typeof(Attributes.FileParameter))] string strFileName, bool bVerbose = true)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("CalculateProperties");
			oInst.bSetParameterValue(0, opInput);
			oInst.bSetParameterValue(1, strFileName);
			oInst.bSetParameterValue(2, bVerbose);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				return;
			}
		}

		/** <summary>Calculate properties of the operand and write them to a Json file.<br/>`opInput` - the operand to calculate the properties for.<br/>`strFileName` - name of the file that will be written.<br/>`bVerbose` - if set to false the Json file will only contain information about the operand.</summary> */
		public static void Run(DensityField opInput, [Attributes.Parameter(typeof(Attributes.FileParameter))] string strFileName, bool bVerbose = true)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("CalculateProperties");
			oInst.bSetParameterValue(0, opInput);
			oInst.bSetParameterValue(1, strFileName);
			oInst.bSetParameterValue(2, bVerbose);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				return;
			}
		}

		/** <summary>Calculate properties of the operand and write them to a Json file.<br/>`opInput` - the operand to calculate the properties for.<br/>`strFileName` - name of the file that will be written.<br/>`bVerbose` - if set to false the Json file will only contain information about the operand.</summary> */
		public static void Run(UVMap opInput, [Attributes.Parameter(typeof(Attributes.FileParameter))] string strFileName, bool bVerbose = true)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("CalculateProperties");
			oInst.bSetParameterValue(0, opInput);
			oInst.bSetParameterValue(1, strFileName);
			oInst.bSetParameterValue(2, bVerbose);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				return;
			}
		}
	}

	public static partial class ClearDensity
	{
		/** <summary>In interactive applications, clears the previewed density object.</summary> */
		public static void Run()
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("ClearDensity");
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				return;
			}
		}
	}

	public static partial class ClearGeometry
	{
		/** <summary>In interactive applications, causes the 3D scene to be cleared the next time any preview geometry is added or when the recipe has finished processing.</summary> */
		public static void Run()
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("ClearGeometry");
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				return;
			}
		}
	}

	public static partial class ClearSpecificGeometry
	{
		/** <summary>In interactive applications, causes the specified geometry object(s) to be cleared the next time any preview geometry is added or when the recipe has finished processing. Any other identical geometry objects will also be cleared.</summary> */
		public static void Run(Geometry geoClear)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("ClearSpecificGeometry");
			oInst.bSetParameterValue(0, geoClear);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				return;
			}
		}

		/** <summary>In interactive applications, causes the specified geometry object(s) to be cleared the next time any preview geometry is added or when the recipe has finished processing. Any other identical geometry objects will also be cleared.</summary> */
		public static void Run(Assembly geoClear)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("ClearSpecificGeometry");
			oInst.bSetParameterValue(0, geoClear);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				return;
			}
		}

		/** <summary>In interactive applications, causes the specified geometry object(s) to be cleared the next time any preview geometry is added or when the recipe has finished processing. Any other identical geometry objects will also be cleared.</summary> */
		public static void Run(Lattice geoClear)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("ClearSpecificGeometry");
			oInst.bSetParameterValue(0, geoClear);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				return;
			}
		}

		/** <summary>In interactive applications, causes the specified geometry object(s) to be cleared the next time any preview geometry is added or when the recipe has finished processing. Any other identical geometry objects will also be cleared.</summary> */
		public static void Run(OrientedPointCloud geoClear)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("ClearSpecificGeometry");
			oInst.bSetParameterValue(0, geoClear);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				return;
			}
		}
	}

	public static partial class ExportKTBFile
	{
		/** <summary>This shaper is not documented yet.</summary> */
		[Attributes.Export]
		public static void Run(Assembly asmInput, string strFileName)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("ExportKTBFile");
			oInst.bSetParameterValue(0, asmInput);
			oInst.bSetParameterValue(1, strFileName);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				return;
			}
		}
	}

	public static partial class ExportKTWFile
	{
		/** <summary>This shaper is not documented yet.</summary> */
		[Attributes.Export]
		public static void Run(Lattice latInput, string strFileName)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("ExportKTWFile");
			oInst.bSetParameterValue(0, latInput);
			oInst.bSetParameterValue(1, strFileName);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				return;
			}
		}
	}

	public static partial class ExportMapToPNGFile
	{
		/** <summary>This shaper is not documented yet.</summary> */
		[Attributes.Export]
		public static void Run(UVMap mapInput, string strFileName)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("ExportMapToPNGFile");
			oInst.bSetParameterValue(0, mapInput);
			oInst.bSetParameterValue(1, strFileName);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				return;
			}
		}
	}

	public static partial class ExportSTLFile
	{
		/** <summary>Exports an assembly to `.stl` file. Usually one of the last steps in the Recipe.</summary> */
		[Attributes.Export]
		public static void Run(Assembly asmInput, string strFileName)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("ExportSTLFile");
			oInst.bSetParameterValue(0, asmInput);
			oInst.bSetParameterValue(1, strFileName);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				return;
			}
		}
	}

	public static partial class ExportVoxelsTo3MFFile
	{
		/** <summary>Exports a density field as a mesh object into a `.3mf` file.</summary> */
		[Attributes.Export]
		public static void Run(DensityField denInput, string strFileName)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("ExportVoxelsTo3MFFile");
			oInst.bSetParameterValue(0, denInput);
			oInst.bSetParameterValue(1, strFileName);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				return;
			}
		}
	}

	public static partial class ExportVoxelsToBMPSTack
	{
		/** <summary>Exports a density field as a stack of `.bmp` files.</summary> */
		[Attributes.Export]
		public static void Run(DensityField denInput, string strFileName, bool bZip = true, string strPixelFormat = "PF_8BIT")
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("ExportVoxelsToBMPSTack");
			oInst.bSetParameterValue(0, denInput);
			oInst.bSetParameterValue(1, strFileName);
			oInst.bSetParameterValue(2, bZip);
			oInst.bSetParameterValue(3, strPixelFormat);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				return;
			}
		}
	}

	public static partial class ExportVoxelsToCLIFile
	{
		/** <summary>Exports a density field as a `.cli` file.</summary> */
		[Attributes.Export]
		public static void Run(DensityField denInput, string strFileName)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("ExportVoxelsToCLIFile");
			oInst.bSetParameterValue(0, denInput);
			oInst.bSetParameterValue(1, strFileName);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				return;
			}
		}
	}

	public static partial class ExportVoxelsToDecimated3MFFile
	{
		/** <summary>Exports a density field as a mesh object into a `.3mf` file, reduced with the quadric-error-metric decimator.<br/>`strFileName` - the filename where the 3MF will be saved.<br/>`fMaxError` - keeps the surface within this many voxels of the original (0 = no bound, requires `fReductionPercent`).<br/>`fReductionPercent` - when greater than 0, reduces the triangle count (and thereby the file size) by this percentage. Can be combined with `fMaxError`; whichever limit is reached first stops the reduction.</summary> */
		[Attributes.Export]
		public static void Run(DensityField denInput, string strFileName, [Attributes.FloatBounds((float)0, (float)10, true, true)] double fMaxError = 0.5, [Attributes.FloatBounds((float)0, (float)99.9, true, true)] double fReductionPercent = 0)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("ExportVoxelsToDecimated3MFFile");
			oInst.bSetParameterValue(0, denInput);
			oInst.bSetParameterValue(1, strFileName);
			oInst.bSetParameterValue(2, fMaxError);
			oInst.bSetParameterValue(3, fReductionPercent);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				return;
			}
		}
	}

	public static partial class ExportVoxelsToDecimatedOBJFile
	{
		/** <summary>Exports a density field as a `.obj` file reduced with the quadric-error-metric decimator.<br/>`strFileName` - the filename where the OBJ will be saved.<br/>`fMaxError` - keeps the surface within this many voxels of the original (0 = no bound, requires `fReductionPercent`).<br/>`fReductionPercent` - when greater than 0, reduces the triangle count (and thereby the file size) by this percentage. Can be combined with `fMaxError`; whichever limit is reached first stops the reduction.</summary> */
		[Attributes.Export]
		public static void Run(DensityField denInput, string strFileName, [Attributes.FloatBounds((float)0, (float)10, true, true)] double fMaxError = 0.5, [Attributes.FloatBounds((float)0, (float)99.9, true, true)] double fReductionPercent = 0)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("ExportVoxelsToDecimatedOBJFile");
			oInst.bSetParameterValue(0, denInput);
			oInst.bSetParameterValue(1, strFileName);
			oInst.bSetParameterValue(2, fMaxError);
			oInst.bSetParameterValue(3, fReductionPercent);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				return;
			}
		}
	}

	public static partial class ExportVoxelsToDecimatedSTLFile
	{
		/** <summary>Exports a density field as a `.stl` file reduced with the quadric-error-metric decimator.<br/>`strFileName` - the filename where the STL will be saved.<br/>`fMaxError` - keeps the surface within this many voxels of the original (0 = no bound, requires `fReductionPercent`).<br/>`fReductionPercent` - when greater than 0, reduces the triangle count (and thereby the file size) by this percentage. Can be combined with `fMaxError`; whichever limit is reached first stops the reduction.</summary> */
		[Attributes.Export]
		public static void Run(DensityField denInput, string strFileName, [Attributes.FloatBounds((float)0, (float)10, true, true)] double fMaxError = 0.5, [Attributes.FloatBounds((float)0, (float)99.9, true, true)] double fReductionPercent = 0)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("ExportVoxelsToDecimatedSTLFile");
			oInst.bSetParameterValue(0, denInput);
			oInst.bSetParameterValue(1, strFileName);
			oInst.bSetParameterValue(2, fMaxError);
			oInst.bSetParameterValue(3, fReductionPercent);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				return;
			}
		}
	}

	public static partial class ExportVoxelsToEOSSLIFile
	{
		/** <summary>This shaper is not documented yet.</summary> */
		[Attributes.Export]
		public static void Run(DensityField denInput, string strFileName)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("ExportVoxelsToEOSSLIFile");
			oInst.bSetParameterValue(0, denInput);
			oInst.bSetParameterValue(1, strFileName);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				return;
			}
		}
	}

	public static partial class ExportVoxelsToKZDFile
	{
		/** <summary>Exports a density field as a `.kzd` file.</summary> */
		[Attributes.Export]
		public static void Run(DensityField denInput, string strFileName)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("ExportVoxelsToKZDFile");
			oInst.bSetParameterValue(0, denInput);
			oInst.bSetParameterValue(1, strFileName);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				return;
			}
		}
	}

	public static partial class ExportVoxelsToOBJFile
	{
		/** <summary>Exports a density field as an `.obj` file.</summary> */
		[Attributes.Export]
		public static void Run(DensityField denInput, string strFileName)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("ExportVoxelsToOBJFile");
			oInst.bSetParameterValue(0, denInput);
			oInst.bSetParameterValue(1, strFileName);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				return;
			}
		}
	}

	public static partial class ExportVoxelsToOpenVDBFile
	{
		/** <summary>Exports a density field as a `.vdb` file.</summary> */
		[Attributes.Export]
		public static void Run(DensityField denInput, string strFileName)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("ExportVoxelsToOpenVDBFile");
			oInst.bSetParameterValue(0, denInput);
			oInst.bSetParameterValue(1, strFileName);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				return;
			}
		}
	}

	public static partial class ExportVoxelsToPNGSTack
	{
		/** <summary>Exports a density field as a stack of `.png` files.</summary> */
		[Attributes.Export]
		public static void Run(DensityField denInput, string strFileName, bool bZip = true, string strPixelFormat = "PF_8BIT")
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("ExportVoxelsToPNGSTack");
			oInst.bSetParameterValue(0, denInput);
			oInst.bSetParameterValue(1, strFileName);
			oInst.bSetParameterValue(2, bZip);
			oInst.bSetParameterValue(3, strPixelFormat);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				return;
			}
		}
	}

	public static partial class ExportVoxelsToPhotonFile
	{
		/** <summary>Exports a density field as a `.photon` file.</summary> */
		[Attributes.Export]
		public static void Run(DensityField denInput, string strFileName)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("ExportVoxelsToPhotonFile");
			oInst.bSetParameterValue(0, denInput);
			oInst.bSetParameterValue(1, strFileName);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				return;
			}
		}
	}

	public static partial class ExportVoxelsToSTLFile
	{
		/** <summary>Exports a density field as a `.stl` file.</summary> */
		[Attributes.Export]
		public static void Run(DensityField denInput, string strFileName)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("ExportVoxelsToSTLFile");
			oInst.bSetParameterValue(0, denInput);
			oInst.bSetParameterValue(1, strFileName);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				return;
			}
		}
	}

	public static partial class ExportVoxelsToSVXFile
	{
		/** <summary>Exports a density field as a `.svx` file.</summary> */
		[Attributes.Export]
		public static void Run(DensityField denInput, string strFileName)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("ExportVoxelsToSVXFile");
			oInst.bSetParameterValue(0, denInput);
			oInst.bSetParameterValue(1, strFileName);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				return;
			}
		}
	}

	public static partial class ExportVoxelsToStratasysStack
	{
		/** <summary>This shaper is not documented yet.</summary> */
		[Attributes.Export]
		public static void Run(DensityField denInput, string strFileName, string colInput, double fLayerThickness, string strDithering, string strMaterials)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("ExportVoxelsToStratasysStack");
			oInst.bSetParameterValue(0, denInput);
			oInst.bSetParameterValue(1, strFileName);
			oInst.bSetParameterValue(2, colInput);
			oInst.bSetParameterValue(3, fLayerThickness);
			oInst.bSetParameterValue(4, strDithering);
			oInst.bSetParameterValue(5, strMaterials);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				return;
			}
		}
	}

	public static partial class ExportVoxelsToVolumetric3MFFile
	{
		/** <summary>Exports a density field as a volumetric object into a `.3mf` file.</summary> */
		[Attributes.Export]
		public static void Run(DensityField denInput, string strFileName)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("ExportVoxelsToVolumetric3MFFile");
			oInst.bSetParameterValue(0, denInput);
			oInst.bSetParameterValue(1, strFileName);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				return;
			}
		}
	}

	public static partial class PreviewDensity
	{
		/** <summary>In interactive applications, previews the density object on the 3D scene. Only one density can be shown at a time.</summary> */
		public static void Run(DensityField denInput)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("PreviewDensity");
			oInst.bSetParameterValue(0, denInput);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				return;
			}
		}
	}

	public static partial class PreviewGeometry
	{
		/** <summary>In interactive applications, adds the input object(s) to the 3D scene's preview geometry list.<br/>`bSelectable` - if true, the object will be selectable in the UI by clicking on it.<br/>`bSelected` - if true, the object will be initially selected. Note that this requires the object to be selectable.<br/>`strColor` - if not empty, specifies the object's color. See UI XML documentation for the supported color formats. If empty, the object's color will be determined by the active material profile.</summary> */
		public static void Run(Geometry geoInput, bool bSelectable = false, bool bSelected = true, string strColor = "")
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("PreviewGeometry");
			oInst.bSetParameterValue(0, geoInput);
			oInst.bSetParameterValue(1, bSelectable);
			oInst.bSetParameterValue(2, bSelected);
			oInst.bSetParameterValue(3, strColor);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				return;
			}
		}

		/** <summary>In interactive applications, adds the input object(s) to the 3D scene's preview geometry list.<br/>`bSelectable` - if true, the object will be selectable in the UI by clicking on it.<br/>`bSelected` - if true, the object will be initially selected. Note that this requires the object to be selectable.<br/>`strColor` - if not empty, specifies the object's color. See UI XML documentation for the supported color formats. If empty, the object's color will be determined by the active material profile.</summary> */
		public static void Run(Assembly geoInput, bool bSelectable = false, bool bSelected = true, string strColor = "")
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("PreviewGeometry");
			oInst.bSetParameterValue(0, geoInput);
			oInst.bSetParameterValue(1, bSelectable);
			oInst.bSetParameterValue(2, bSelected);
			oInst.bSetParameterValue(3, strColor);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				return;
			}
		}

		/** <summary>In interactive applications, adds the input object(s) to the 3D scene's preview geometry list.<br/>`bSelectable` - if true, the object will be selectable in the UI by clicking on it.<br/>`bSelected` - if true, the object will be initially selected. Note that this requires the object to be selectable.<br/>`strColor` - if not empty, specifies the object's color. See UI XML documentation for the supported color formats. If empty, the object's color will be determined by the active material profile.</summary> */
		public static void Run(Lattice geoInput, bool bSelectable = false, bool bSelected = true, string strColor = "")
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("PreviewGeometry");
			oInst.bSetParameterValue(0, geoInput);
			oInst.bSetParameterValue(1, bSelectable);
			oInst.bSetParameterValue(2, bSelected);
			oInst.bSetParameterValue(3, strColor);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				return;
			}
		}

		/** <summary>In interactive applications, adds the input object(s) to the 3D scene's preview geometry list.<br/>`bSelectable` - if true, the object will be selectable in the UI by clicking on it.<br/>`bSelected` - if true, the object will be initially selected. Note that this requires the object to be selectable.<br/>`strColor` - if not empty, specifies the object's color. See UI XML documentation for the supported color formats. If empty, the object's color will be determined by the active material profile.</summary> */
		public static void Run(OrientedPointCloud geoInput, bool bSelectable = false, bool bSelected = true, string strColor = "")
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("PreviewGeometry");
			oInst.bSetParameterValue(0, geoInput);
			oInst.bSetParameterValue(1, bSelectable);
			oInst.bSetParameterValue(2, bSelected);
			oInst.bSetParameterValue(3, strColor);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				return;
			}
		}
	}

	public static partial class RestoreGeometry
	{
		/** <summary>In interactive applications, restores any preview geometry added in a previous recipe.</summary> */
		public static void Run()
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("RestoreGeometry");
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				return;
			}
		}
	}

	public static partial class RetrieveObject
	{
		/** <summary>Retrieves an object previously stored using the StoreObject shaper.</summary> */
		public static void Run(out Operand opReturn0, string strKey)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("RetrieveObject");
			oInst.bSetParameterValue(0, strKey);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				opReturn0 = null;
				return;
			}
			opReturn0 = oInst.oGetOperandReturn(0);
		}

		/** <summary>Retrieves an object previously stored using the StoreObject shaper.</summary> */
		public static void Run(out Geometry geoReturn0, string strKey)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("RetrieveObject");
			oInst.bSetParameterValue(0, strKey);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				geoReturn0 = null;
				return;
			}
			geoReturn0 = oInst.oGetGeometryReturn(0);
		}

		/** <summary>Retrieves an object previously stored using the StoreObject shaper.</summary> */
		public static void Run(out Assembly asmReturn0, string strKey)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("RetrieveObject");
			oInst.bSetParameterValue(0, strKey);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				asmReturn0 = null;
				return;
			}
			asmReturn0 = oInst.oGetAssemblyReturn(0);
		}

		/** <summary>Retrieves an object previously stored using the StoreObject shaper.</summary> */
		public static void Run(out Lattice latReturn0, string strKey)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("RetrieveObject");
			oInst.bSetParameterValue(0, strKey);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				latReturn0 = null;
				return;
			}
			latReturn0 = oInst.oGetLatticeReturn(0);
		}

		/** <summary>Retrieves an object previously stored using the StoreObject shaper.</summary> */
		public static void Run(out OrientedPointCloud cldReturn0, string strKey)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("RetrieveObject");
			oInst.bSetParameterValue(0, strKey);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				cldReturn0 = null;
				return;
			}
			cldReturn0 = oInst.oGetOrientedPointCloudReturn(0);
		}

		/** <summary>Retrieves an object previously stored using the StoreObject shaper.</summary> */
		public static void Run(out DensityField denReturn0, string strKey)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("RetrieveObject");
			oInst.bSetParameterValue(0, strKey);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				denReturn0 = null;
				return;
			}
			denReturn0 = oInst.oGetDensityReturn(0);
		}

		/** <summary>Retrieves an object previously stored using the StoreObject shaper.</summary> */
		public static void Run(out UVMap mapReturn0, string strKey)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("RetrieveObject");
			oInst.bSetParameterValue(0, strKey);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				mapReturn0 = null;
				return;
			}
			mapReturn0 = oInst.oGetMapReturn(0);
		}
	}

	public static partial class StoreObject
	{
		/** <summary>Stores the object in a cache. If multiple objects are stored with the same key, only the latest object is stored. The object can then be retrieved later using the RetrieveObject shaper, even when it is called in a different recipe. If the application is running out of memory, objects that have not been used in a while may be saved to the disk.</summary> */
		public static void Run(string strKey, Operand op)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("StoreObject");
			oInst.bSetParameterValue(0, strKey);
			oInst.bSetParameterValue(1, op);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				return;
			}
		}

		/** <summary>Stores the object in a cache. If multiple objects are stored with the same key, only the latest object is stored. The object can then be retrieved later using the RetrieveObject shaper, even when it is called in a different recipe. If the application is running out of memory, objects that have not been used in a while may be saved to the disk.</summary> */
		public static void Run(string strKey, Geometry op)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("StoreObject");
			oInst.bSetParameterValue(0, strKey);
			oInst.bSetParameterValue(1, op);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				return;
			}
		}

		/** <summary>Stores the object in a cache. If multiple objects are stored with the same key, only the latest object is stored. The object can then be retrieved later using the RetrieveObject shaper, even when it is called in a different recipe. If the application is running out of memory, objects that have not been used in a while may be saved to the disk.</summary> */
		public static void Run(string strKey, Assembly op)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("StoreObject");
			oInst.bSetParameterValue(0, strKey);
			oInst.bSetParameterValue(1, op);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				return;
			}
		}

		/** <summary>Stores the object in a cache. If multiple objects are stored with the same key, only the latest object is stored. The object can then be retrieved later using the RetrieveObject shaper, even when it is called in a different recipe. If the application is running out of memory, objects that have not been used in a while may be saved to the disk.</summary> */
		public static void Run(string strKey, Lattice op)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("StoreObject");
			oInst.bSetParameterValue(0, strKey);
			oInst.bSetParameterValue(1, op);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				return;
			}
		}

		/** <summary>Stores the object in a cache. If multiple objects are stored with the same key, only the latest object is stored. The object can then be retrieved later using the RetrieveObject shaper, even when it is called in a different recipe. If the application is running out of memory, objects that have not been used in a while may be saved to the disk.</summary> */
		public static void Run(string strKey, OrientedPointCloud op)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("StoreObject");
			oInst.bSetParameterValue(0, strKey);
			oInst.bSetParameterValue(1, op);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				return;
			}
		}

		/** <summary>Stores the object in a cache. If multiple objects are stored with the same key, only the latest object is stored. The object can then be retrieved later using the RetrieveObject shaper, even when it is called in a different recipe. If the application is running out of memory, objects that have not been used in a while may be saved to the disk.</summary> */
		public static void Run(string strKey, DensityField op)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("StoreObject");
			oInst.bSetParameterValue(0, strKey);
			oInst.bSetParameterValue(1, op);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				return;
			}
		}

		/** <summary>Stores the object in a cache. If multiple objects are stored with the same key, only the latest object is stored. The object can then be retrieved later using the RetrieveObject shaper, even when it is called in a different recipe. If the application is running out of memory, objects that have not been used in a while may be saved to the disk.</summary> */
		public static void Run(string strKey, UVMap op)
		{
			ShaperInstance oInst = ShaperInterface.oGetShaperInstance("StoreObject");
			oInst.bSetParameterValue(0, strKey);
			oInst.bSetParameterValue(1, op);
			API.ClearThreadError();
			bool bHaveResult = oInst.bProduceResult();
			if (API.bExceptionsEnabled())
			{
				string strError = API.strLastError();
				if (!String.IsNullOrEmpty(strError))
				{
					throw new APIException(strError);
				}
			}
			if (!bHaveResult)
			{
				return;
			}
		}
	}


}
