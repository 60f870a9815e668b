// The simulation model records' enumerations as the simulation families take and answer them
// (32-bit values).

namespace Kv
{
    public enum AnalysisType
    {
        Invalid = -1,
        LinearElastic = 0,
        Eigenvalue = 1,
        MagnetoStatic = 2,
        Thermal = 3,
        Electrical = 4,
    }

    public enum SimulationField
    {
        Invalid = -1,
        Temperature = 0,
        HeatFlux = 1,
        Displacement = 2,
        DisplacementMagnitude = 3,
        MagneticFlux = 4,
        MagneticPotential = 5,
        Strain = 6,
        Stress = 7,
        VonMises = 8,
        UnprojectedStress = 9,
        MagneticField = 10,
        ElectricPotential = 11,
        ElectricField = 12,
        CurrentDensity = 13,
        EnergyDensity = 14,
    }

    // A face of the analysis box: left/right across x, front/back across y, bottom/top across z.
    public enum BoundaryConditionFace
    {
        Invalid = -1,
        Left = 0,
        Right = 1,
        Front = 2,
        Back = 3,
        Bottom = 4,
        Top = 5,
    }

    public enum BoundaryConditionType
    {
        FixedDisplacement = 0,
        FixedTemperature = 1,
        FixedMagneticPotential = 2,
        ElectricPotential = 3,
        ForcePerUnitVolume = 4,
        TotalForce = 5,
        NormalFluxPerUnitArea = 6,
        TotalNormalFlux = 7,
        ElasticSupport = 8,
        TotalNormalCurrent = 9,
        NormalCurrentDensity = 10,
        PressureDensity = 11,
    }

    public enum MaterialType
    {
        LinearElastic = 0,
        HeatConduction = 1,
        SteadyCurrent = 2,
        MagnetoStatic = 3,
    }

    public enum SourceTermType
    {
        Invalid = -1,
        CurrentDensity = 0,
    }
}
