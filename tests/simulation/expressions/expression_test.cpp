/*
 * Checks that parse_to_function turns a text and a list of variable names into a function object
 * that takes its values in the order of the names. The thread tests call one shared object from
 * many threads with values that identify each call, so mixed-up calls show as wrong sums. Other
 * tests pin down the failure messages, the check of the value count and the lifetime of copies.
 * The last test exercises ThreadStorage by itself, one slot per OpenMP thread.
 */
#include "quenta/muparser/parse_to_function.h"
#include "quenta/util/thread_storage.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <atomic>
#include <cmath>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{

using quenta::muparser::parse_to_function;

// Returns the message of the std::runtime_error that creating the function throws, or "no
// failure", which equals none of the expected messages. An exception of another type passes
// through and fails the calling test.
std::string failure_text(const std::string& expression, const std::vector<std::string>& names)
{
    try
    {
        parse_to_function(expression, names);
    }
    catch (const std::runtime_error& error)
    {
        return error.what();
    }
    return "no failure";
}

TEST(ExpressionFunction, EvaluatesOnEveryThreadOfAParallelLoop)
{
    auto f = parse_to_function("x*y+z", {"x", "y", "z"});
    constexpr int count = 2000;
    std::vector<double> results(count, 0.0);
#pragma omp parallel for schedule(static) num_threads(4)
    for (int i = 0; i < count; ++i)
    {
        // Each call gets distinct values, so a shared parser would mix them up.
        std::vector<double> values{double(i), 2.0, 3.0};
        results[static_cast<std::size_t>(i)] = f(values);
    }
    // Compared after the loop because ASSERT_EQ returns from the function on failure, and a return
    // may not leave an OpenMP region.
    for (int i = 0; i < count; ++i)
    {
        // Exact comparison works since all values are small integers: i = 1999 gives 4001.
        ASSERT_EQ(results[static_cast<std::size_t>(i)], 2.0 * i + 3.0) << i;
    }
    std::vector<double> values{1.0, 2.0, 3.0};
    EXPECT_EQ(f(values), 5.0);
}

TEST(ExpressionFunction, PlainThreadsAndNestedTeamsGetParsersOfTheirOwn)
{
    // Plain threads all report OpenMP thread number 0; so do the masters of teams started from
    // them. Each must still evaluate with a parser of its own.
    auto f = parse_to_function("x*y+z", {"x", "y", "z"});
    // The threads only count mismatches here; the one assertion runs after they are joined.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
    {
        // t is copied because the loop goes on changing it; f and wrong are captured by reference
        // and outlive the threads, which are joined below.
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < 3000; ++i)
                {
                    std::vector<double> values{double(t), double(i), 1.0};
                    if (f(values) != t * i + 1.0)
                    {
                        ++wrong;
                    }
                }
#pragma omp parallel for num_threads(3)
                // Each plain thread opens a team of its own, so up to 18 threads evaluate f at
                // once.
                for (int i = 0; i < 300; ++i)
                {
                    std::vector<double> values{double(t), double(i), 2.0};
                    if (f(values) != t * i + 2.0)
                    {
                        ++wrong;
                    }
                }
            });
    }
    for (auto& thread : threads)
    {
        thread.join();
    }
    EXPECT_EQ(wrong.load(), 0);
    std::vector<double> values{1.0, 2.0, 3.0};
    EXPECT_EQ(f(values), 5.0);
}

TEST(ExpressionFunction, ConstantsFunctionsAndValueOrder)
{
    struct Case
    {
        std::string expression;
        std::vector<std::string> names;
        std::vector<double> values;
        double expected;
    };
    // values[i] belongs to names[i], whatever the order in the text: "a - 2*b" with names b, a and
    // values 1, 10 is 10 - 2 = 8, where swapped values would give -19. The last case shows that
    // names the text does not use are accepted.
    const std::vector<Case> cases{
        {"pi", {}, {}, 3.141592653589793},
        {"e", {}, {}, 2.718281828459045},
        {"atan2(y, x)", {"x", "y"}, {-1.0, 1.0}, std::atan2(1.0, -1.0)},
        {"a - 2*b", {"b", "a"}, {1.0, 10.0}, 8.0},
        {"HU*2", {"HU"}, {1.0}, 2.0},
        {"1", {"x", "y", "z"}, {7.0, 8.0, 9.0}, 1.0},
    };
    for (const Case& c : cases)
    {
        auto f = parse_to_function(c.expression, c.names);
        auto values = c.values;
        EXPECT_DOUBLE_EQ(f(values), c.expected) << c.expression;
    }
}

TEST(ExpressionFunction, ReservedNamesAreRefusedNamingEFirst)
{
    EXPECT_EQ(failure_text("x", {"x", "pi"}), "variable(s) list cannot contain the variable name \"pi\"");
    // "pi" comes first in the list, yet "e" is reported: the order of the names does not decide.
    EXPECT_EQ(failure_text("x", {"pi", "e"}), "variable(s) list cannot contain the variable name \"e\"");
    EXPECT_EQ(failure_text("x", {"e"}), "variable(s) list cannot contain the variable name \"e\"");
}

TEST(ExpressionFunction, SyntaxErrorsFailAtCreationWithExpressionTokenAndPosition)
{
    const std::string text = failure_text("x*+*y", {"x", "y"});
    // rfind from position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(text.rfind("Parser error: ", 0), 0u) << text;
    // muparser hands back its copy of the text, which ends in a blank.
    EXPECT_NE(text.find("(expression: \"x*+*y"), std::string::npos) << text;
    // Positions count from zero: the second * of x*+*y is at 3.
    EXPECT_NE(text.find("\", token: \"*\", position: 3\")"), std::string::npos) << text;
    EXPECT_NE(text.find(", position: "), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 2), "\")") << text;
    // An unknown variable is an error of the text as well.
    EXPECT_EQ(failure_text("x+w", {"x"}).rfind("Parser error: ", 0), 0u);
}

TEST(ExpressionFunction, ValueCountMustMatchTheNames)
{
    auto f = parse_to_function("x+y", {"x", "y"});
    std::vector<double> longer{1.0, 2.0, 3.0};
    std::vector<double> shorter{1.0};
    // Surplus values are refused just as missing ones are, at the call and not at creation. The
    // function stays usable afterwards.
    EXPECT_THROW(f(longer), std::runtime_error);
    EXPECT_THROW(f(shorter), std::runtime_error);
    std::vector<double> exact{1.0, 2.0};
    EXPECT_EQ(f(exact), 3.0);
}

TEST(ExpressionFunction, CopiesShareTheParsersAndOutliveTheOriginal)
{
    quenta::muparser::ExpressionFunction copy;
    {
        auto f = parse_to_function("2*x", {"x"});
        copy = f;
    }
    // f is gone by now, so the copy must keep alive what it needs.
    std::vector<double> values{4.0};
    EXPECT_EQ(copy(values), 8.0);
}

TEST(ThreadStorage, OneCopyPerThreadAndBoundsChecked)
{
    quenta::util::ThreadStorage<std::vector<int>> storage(std::vector<int>{7});
    ASSERT_EQ(storage.size(), static_cast<std::uint64_t>(omp_get_max_threads()));
    const int threads = omp_get_max_threads();
#pragma omp parallel num_threads(threads)
    {
        // get() yields the calling thread's slot, so slot 3 ends as {7, 3}.
        storage.get().push_back(omp_get_thread_num());
    }
    for (std::uint64_t i = 0; i < storage.size(); ++i)
    {
        ASSERT_EQ(storage[i].size(), 2u);
        EXPECT_EQ(storage[i][0], 7);
        EXPECT_EQ(storage[i][1], static_cast<int>(i));
    }
    // Copying the storage copies the slots: a push into the copy leaves the original's at two
    // entries.
    auto copy = storage;
    copy.get().push_back(1);
    EXPECT_EQ(storage.get().size(), 2u);
    try
    {
        (void)storage[storage.size()];
        FAIL() << "no failure";
    }
    catch (const std::out_of_range& error)
    {
        EXPECT_STREQ(error.what(), "invalid vector subscript");
    }
}

} // namespace
