#pragma once

// The direct solver's 64 integer parameters (iparm), numbered from 0 as the solver's manual does.

#include <algorithm>
#include <array>

namespace quenta::extensions::pardiso
{

class Parameters
{
public:
    // iparm[0]: whether the entries below replace the solver's defaults.
    enum class DefaultsParameters : long long
    {
        UseDefaults = 0,
        UserSupplied = 1
    };

    // iparm[1]: the fill-in reducing ordering.
    enum class OrderingAlgorithm : long long
    {
        MinimumDegree = 0,
        NestedDissection = 2,
        ParallelNestedDissection = 3
    };

    // iparm[17]: a negative value asks for the number of nonzeros in the factors.
    enum class ReportNonZerosInFactors : long long
    {
        DontReport = 0,
        Report = -1
    };

    // iparm[27]: the precision of the values.
    enum class FloatingPrecision : long long
    {
        Double = 0,
        Single = 1
    };

    // iparm[59]: where the factors live.
    enum class CoreMode : long long
    {
        InCore = 0,
        Hybrid = 1,
        OutOfCore = 2
    };

    static constexpr std::size_t size = 64;
    using Array = std::array<long long, size>;

    Parameters() = default;

    long long* data() { return values_.data(); }
    const long long* data() const { return values_.data(); }
    Array& get() { return values_; }
    const Array& get() const { return values_; }

    void set(DefaultsParameters value) { values_[0] = static_cast<long long>(value); }
    void set(OrderingAlgorithm value) { values_[1] = static_cast<long long>(value); }
    void set(ReportNonZerosInFactors value) { values_[17] = static_cast<long long>(value); }
    void set(FloatingPrecision value) { values_[27] = static_cast<long long>(value); }
    void set(CoreMode value) { values_[59] = static_cast<long long>(value); }
    void enable_matrix_consistency_checks() { values_[26] = 1; }
    void set_zero_based_indexing() { values_[34] = 1; }

    // Peak of the analysis, its permanent memory and the in-core factorisation, in KB.
    long long in_core_memory() const { return std::max(values_[14], values_[15] + values_[16]); }
    // The same with the least memory of the out-of-core factorisation, in KB.
    long long estimated_out_of_core_memory() const
    {
        return std::max(values_[14], values_[15] + values_[62]);
    }

private:
    Array values_{};
};

} // namespace quenta::extensions::pardiso
