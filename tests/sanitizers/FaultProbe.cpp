// A program that commits one memory fault on purpose, named by its argument, so that the
// sanitizer run can show its options still catch it: the run's options are tuned for cost
// (scripts/test.sh), and a tuning that blinded the checker would otherwise pass unseen.
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The pointer goes through a volatile so that the optimiser keeps the read and the allocation.
int* volatile pnKept = nullptr;

int iUseAfterFree()
{
    int* pn = new int[16];
    pn[3] = 7;
    delete[] pn;
    pnKept = pn;
    return pnKept[3];
}

int iLeak()
{
    // Nothing points to the block at exit once the only pointer is overwritten.
    pnKept = new int[16];
    pnKept[0] = 1;
    pnKept = nullptr;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "use-after-free") == 0)
        return iUseAfterFree() == 7 ? 0 : 1;
    if (argc == 2 && std::strcmp(argv[1], "leak") == 0)
        return iLeak();
    std::fprintf(stderr, "usage: %s use-after-free|leak\n", argv[0]);
    return 2;
}
