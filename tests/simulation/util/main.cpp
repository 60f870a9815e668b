// The test program doubles as the subject of the logger tests: the loggers are chosen once per
// process, so those tests run this program again with "--log-probe <scenario>" in a fresh process.
#include "log_probe.h"

#include <gtest/gtest.h>

#include <cstring>

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--log-probe") == 0)
    {
        return run_log_probe(argv[2]);
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
