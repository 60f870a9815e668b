/*
 * Turns the direct solver's integer error codes into a short name and a longer hint for the user.
 * Codes -1 to -11 have both; any other value, 0 included, is named as unknown with its number and
 * gets an empty hint.
 */
#include "quenta/extensions/pardiso/pardiso_solver.h"

namespace quenta::extensions::pardiso
{

std::string pardiso_error_name(std::int64_t error)
{
    switch (error)
    {
    case -1:
        return "Input inconsistent";
    case -2:
        return "Not enough memory";
    case -3:
        return "Reordering problem";
    case -4:
        return "Zero pivot, numerical factorization or iterative refinement problem";
    case -5:
        return "Unclassified (internal) error";
    case -6:
        return "Reordering failed (matrix types 11 [Real and nonsymmetric matrix] and 13 [Complex and "
               "nonsymmetric matrix] only)";
    case -7:
        return "Diagonal matrix is singular";
    case -8:
        return "32-bit integer overflow problem";
    case -9:
        return "Not enough memory for OOC";
    case -10:
        return "Problems with opening OOC temporary files";
    case -11:
        return "Read/write problems with the OOC data file";
    default:
        return "Unknown error code [" + std::to_string(error) + "]";
    }
}

// The solver class appends the hint directly after the name, so the long hints open with a newline
// to start on a line of their own.
std::string pardiso_error_hint(std::int64_t error)
{
    switch (error)
    {
    // The backend also answers -1 when phases run out of order, such as a solve before a
    // factorisation, and -8 when the row count exceeds 32 bits.
    case -1:
    case -3:
    case -5:
    case -6:
    case -8:
        return "Please file a BUG report.";
    // -2 covers a failed allocation as well as a workspace that is still too small after the
    // backend's one retry.
    case -2:
    case -9:
        return "\nThis error might happen when the problem is too big for your hardware. Please check that "
               "the "
               "domain is the intended one and that it is not finer than necessary. If the problem persists, "
               "you "
               "can try to\n  - switch to a hardware with more RAM and more disk space, or\n  - reduce the "
               "number "
               "of elements / increase the number of voxels per element (results will be less accurate";
    // The listed causes can leave the matrix singular: without temperature boundary conditions,
    // for instance, any constant can be added to a steady temperature field. The backend uses -4
    // for numerical and -7 for structural singularity.
    case -4:
    case -7:
        return "\nThis error might happen\n  - when there are no displacement nor temperature boundary "
               "conditions "
               "(in this case add these boundary conditions), or\n  - when the domain is composed of some "
               "disconnected parts not subject to displacement or temperature boundary conditions (in this "
               "case "
               "connect the domain, or apply the boundary conditions to all parts), or\n  - when the "
               "geometries "
               "of the displacement or temperature boundary conditions do not intersect the domain (in this "
               "case "
               "align domain and boundary condition geometries), or\n  - when the domain is empty or it has "
               "zero "
               "density (in this case create a non-empty domain), or\n  - when the material parameters are "
               "zero, "
               "e.g., zero thermal conductivity or zero Young's modulus (in this case correct the material "
               "parameters).";
    // -10 also stands for a temporary folder whose path is too long for the backend's fixed-size
    // field.
    case -10:
    case -11:
        return "This error might happen when you do not have read/write access to current folder, or when "
               "the disk "
               "is full. ";
    default:
        return "";
    }
}

} // namespace quenta::extensions::pardiso
