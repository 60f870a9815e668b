/*
 * Runs the conjugate gradient iteration as a state machine that leaves matrix products to its
 * caller. Each dcg call resumes at the stage stored in ipar[2], works until it needs a product or
 * a preconditioned residual or has to stop, and returns a request code. The caller runs dcg_init
 * first, serves each request inside tmp and calls again with the same arrays, because no state is
 * kept anywhere else.
 */
#include "dcg_rci.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quenta::extensions::dcgsolver::rci
{
namespace
{

enum Stage
{
    Start = 1,       // next: ask for A x0
    InitialResidual, // A x0 is in tmp[n, 2n)
    Preconditioned,  // z is in tmp[3n, 4n)
    Product,         // A p is in tmp[n, 2n)
    UserTest,        // the caller's stopping test said go on
    Done
};

constexpr int out_of_order = -10000;

// Runs on one thread up to n = 32768. Above that the threads' partial sums are combined, so the
// last digits can vary with the thread count.
double dot(int n, const double* a, const double* b)
{
    double sum = 0.0;
#pragma omp parallel for reduction(+ : sum) schedule(static) if (n > 32768)
    for (int i = 0; i < n; ++i)
        sum += a[i] * b[i];
    return sum;
}

// The direction update with z in tmp[3n, 4n); asks for A p.
int next_direction(int n, int* ipar, double* dpar, double* tmp)
{
    double* p = tmp;
    const double* r = tmp + 2 * n;
    const double* z = tmp + 3 * n;
    const double rz = dot(n, r, z);
    if (ipar[3] == 0)
    {
        std::memcpy(p, z, sizeof(double) * static_cast<std::size_t>(n));
    }
    else
    {
        // beta divides by the r.z of the previous step, so a zero there ends the iteration as a
        // breakdown, as does a non-finite new r.z.
        if (dpar[6] == 0.0 || !std::isfinite(rz))
            return -2;
        // If r.z fell from 8 to 2, beta is 0.25 and a quarter of the old direction is added to z.
        const double beta = rz / dpar[6];
#pragma omp parallel for schedule(static) if (n > 32768)
        for (int i = 0; i < n; ++i)
            p[i] = z[i] + beta * p[i];
    }
    // Stored only after beta has used the old value; the Product stage divides it by p.Ap to get
    // the step length.
    dpar[6] = rz;
    ipar[2] = Product;
    return 1;
}

bool residual_test_passes(const int* ipar, const double* dpar)
{
    return ipar[8] != 0 && dpar[4] <= dpar[3];
}

// The request for the preconditioned residual: 3 to the caller, or z = r here and the direction
// step at once.
int precondition(int n, int* ipar, double* dpar, double* tmp)
{
    // This stage lasts only if the caller is asked; otherwise next_direction moves it on to
    // Product within the same call.
    ipar[2] = Preconditioned;
    if (ipar[10] != 0)
        return 3;
    std::memcpy(tmp + 3 * n, tmp + 2 * n, sizeof(double) * static_cast<std::size_t>(n));
    return next_direction(n, ipar, dpar, tmp);
}

} // namespace

void dcg_init(int n, const double* /*x*/, const double* /*b*/, int* request, int* ipar, double* dpar,
              double* tmp)
{
    // Earlier settings are wiped, so tolerances, the cap and the test switches must be set after
    // this call.
    std::fill(ipar, ipar + 128, 0);
    std::fill(dpar, dpar + 128, 0.0);
    if (n <= 0)
    {
        *request = out_of_order;
        return;
    }
    std::fill(tmp, tmp + 4 * static_cast<std::size_t>(n), 0.0);
    ipar[0] = n;
    ipar[2] = Start;
    ipar[4] = std::min(150, n);
    ipar[7] = 1;
    ipar[9] = 1;
    dpar[0] = 1.0e-6;
    *request = 0;
}

void dcg_check(int n, const double* /*x*/, const double* /*b*/, int* request, int* ipar, double* dpar,
               double* /*tmp*/)
{
    // At least one of the cap, the residual test and the caller's test must be on, or nothing
    // would end a healthy iteration. A NaN tolerance fails the >= comparisons.
    const bool valid = n > 0 && ipar[0] == n && ipar[2] == Start && (ipar[7] == 0 || ipar[4] > 0) &&
                       dpar[0] >= 0.0 && dpar[1] >= 0.0 && (ipar[7] != 0 || ipar[8] != 0 || ipar[9] != 0);
    *request = valid ? 0 : -1100;
}

void dcg(int n, double* x, const double* b, int* request, int* ipar, double* dpar, double* tmp)
{
    if (n != ipar[0])
    {
        *request = out_of_order;
        return;
    }
    double* p = tmp;
    const double* ap = tmp + n;
    double* r = tmp + 2 * n;
    switch (ipar[2])
    {
    case Start:
        // Request 1 multiplies the first n values of tmp, so x stands in for p once;
        // next_direction later overwrites it with the first direction.
        std::memcpy(p, x, sizeof(double) * static_cast<std::size_t>(n));
        ipar[2] = InitialResidual;
        *request = 1;
        return;
    case InitialResidual:
    {
#pragma omp parallel for schedule(static) if (n > 32768)
        for (int i = 0; i < n; ++i)
            r[i] = b[i] - ap[i];
        dpar[2] = dot(n, r, r);
        dpar[3] = dpar[0] * dpar[2] + dpar[1];
        dpar[4] = dpar[2];
        dpar[5] = dpar[2];
        // With b = 0 and x = 0 the residual is 0 and the solve ends here, before p.Ap = 0 would
        // count as a breakdown.
        if (residual_test_passes(ipar, dpar))
        {
            ipar[2] = Done;
            *request = 0;
            return;
        }
        *request = precondition(n, ipar, dpar, tmp);
        return;
    }
    case Preconditioned:
        *request = next_direction(n, ipar, dpar, tmp);
        return;
    case Product:
    {
        const double pap = dot(n, p, ap);
        // Written as a negation so that NaN is caught too; x and r are still untouched at this
        // point.
        if (!(pap > 0.0) || !std::isfinite(pap))
        {
            *request = -2;
            return;
        }
        // For the 1x1 system 2x = 4 from x = 0 without preconditioner: r = p = 4, r.z = 16, p.Ap =
        // 32, alpha = 0.5, which gives x = 2 and r = 0.
        const double alpha = dpar[6] / pap;
#pragma omp parallel for schedule(static) if (n > 32768)
        for (int i = 0; i < n; ++i)
        {
            x[i] += alpha * p[i];
            r[i] -= alpha * ap[i];
        }
        ++ipar[3];
        dpar[5] = dpar[4];
        dpar[4] = dot(n, r, r);
        if (!std::isfinite(dpar[4]))
        {
            *request = -2;
            return;
        }
        // Tested before the cap, so a solve that converges in its last allowed iteration still
        // succeeds.
        if (residual_test_passes(ipar, dpar))
        {
            ipar[2] = Done;
            *request = 0;
            return;
        }
        if (ipar[7] != 0 && ipar[3] >= ipar[4])
        {
            *request = -1;
            return;
        }
        if (ipar[9] != 0)
        {
            // The caller's own stopping test decides; the next call goes on.
            ipar[2] = UserTest;
            *request = 2;
            return;
        }
        *request = precondition(n, ipar, dpar, tmp);
        return;
    }
    case UserTest:
        *request = precondition(n, ipar, dpar, tmp);
        return;
    // A call after Done also ends here, so a finished iteration needs dcg_init before it can run
    // again.
    default:
        *request = out_of_order;
        return;
    }
}

void dcg_get(int /*n*/, const double* /*x*/, const double* /*b*/, const int* /*request*/, const int* ipar,
             const double* /*dpar*/, const double* /*tmp*/, int* iterations)
{
    *iterations = ipar[3];
}

} // namespace quenta::extensions::dcgsolver::rci
