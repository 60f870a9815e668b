#include "quenta/muparser/parse_to_function.h"

#include "quenta/muparser/parser_holder.h"
#include "quenta/util/logging.h"
#include "quenta/util/text.h"
#include "quenta/util/thread_storage.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace quenta::muparser
{

namespace
{

[[noreturn]] void throw_parser_error(const mu::ParserError& error)
{
    log_throw(util::stringify("Parser error: ", error.GetMsg(), " (expression: \"", error.GetExpr(),
                              "\", token: \"", error.GetToken(), "\", position: ", error.GetPos(), "\")"));
}

double two_argument_arc_tangent(double y, double x)
{
    return std::atan2(y, x);
}

void check_reserved_name(const std::vector<std::string>& var_names, const char* reserved)
{
    if (!std::all_of(var_names.begin(), var_names.end(),
                     [&](const std::string& var_name) { return var_name != reserved; }))
    {
        util::assertion_failed(
            util::stringify("std::all_of( var_names.begin(), var_names.end(), []( const "
                            "std::string& var_name ) { return var_name != \"",
                            reserved, "\"; } )"),
            util::stringify("variable(s) list cannot contain the variable name \"", reserved, "\""));
    }
}

// Every function gets a key of its own, never reused, under which threads outside the OpenMP
// copies cache the parser they were given.
std::atomic<std::uint64_t> next_key{1};

struct ExpressionState
{
    ExpressionState(std::string expression_, std::vector<std::string> names_)
        : expression(std::move(expression_)), names(std::move(names_)), holders(ParserHolder{}),
          owners(holders.size()), key(next_key.fetch_add(1))
    {
    }

    std::string expression;
    std::vector<std::string> names;
    // One parser per OpenMP thread number. Each belongs to the first thread that evaluates with
    // it: another thread with the same number (a plain thread, a second team) must not share it.
    util::ThreadStorage<ParserHolder> holders;
    std::vector<std::atomic<std::thread::id>> owners;
    std::uint64_t key;
    // Parsers of the threads that found their number's copy taken or missing.
    std::mutex extra_mutex;
    std::unordered_map<std::thread::id, std::unique_ptr<ParserHolder>> extra;
};

void prepare(ParserHolder& holder, const ExpressionState& state)
{
    try
    {
        configure_parser(holder, state.expression, state.names);
        // The first evaluation parses the text: done here, never inside a parallel loop.
        holder.parser.Eval();
    }
    catch (const mu::ParserError& error)
    {
        throw_parser_error(error);
    }
}

ParserHolder& extra_holder(ExpressionState& state)
{
    thread_local std::unordered_map<std::uint64_t, ParserHolder*> cache;
    const auto cached = cache.find(state.key);
    if (cached != cache.end())
    {
        return *cached->second;
    }
    auto holder = std::make_unique<ParserHolder>();
    prepare(*holder, state);
    ParserHolder* result = holder.get();
    {
        const std::lock_guard<std::mutex> lock(state.extra_mutex);
        state.extra[std::this_thread::get_id()] = std::move(holder);
    }
    cache[state.key] = result;
    return *result;
}

ParserHolder& holder_of_caller(ExpressionState& state)
{
    const std::uint64_t index = util::thread_id();
    if (index < state.owners.size())
    {
        const std::thread::id me = std::this_thread::get_id();
        std::atomic<std::thread::id>& owner = state.owners[index];
        std::thread::id current = owner.load(std::memory_order_acquire);
        if (current == me)
        {
            return state.holders[index];
        }
        if (current == std::thread::id{} &&
            owner.compare_exchange_strong(current, me, std::memory_order_acq_rel))
        {
            return state.holders[index];
        }
    }
    return extra_holder(state);
}

double evaluate_expression(ExpressionState& state, const std::vector<double>& values)
{
    if (values.size() != state.names.size())
    {
        log_throw(util::stringify("the formula \"", state.expression, "\" takes ", state.names.size(),
                                  " value(s), but was given ", values.size()));
    }
    ParserHolder& holder = holder_of_caller(state);
    std::copy(values.begin(), values.end(), holder.values.begin());
    try
    {
        return holder.parser.Eval();
    }
    catch (const mu::ParserError& error)
    {
        throw_parser_error(error);
    }
}

} // namespace

void define_parser_constants(mu::Parser& parser)
{
    parser.DefineConst("pi", 3.141592653589793);
    parser.DefineConst("e", 2.718281828459045);
    parser.DefineFun("atan2", two_argument_arc_tangent, true);
}

void configure_parser(ParserHolder& holder, const std::string& expression,
                      const std::vector<std::string>& var_names)
{
    define_parser_constants(holder.parser);
    holder.values.resize(var_names.size());
    for (std::size_t i = 0; i < var_names.size(); ++i)
    {
        holder.parser.DefineVar(var_names[i], &holder.values[i]);
    }
    holder.parser.SetExpr(expression);
}

ExpressionFunction parse_to_function(const std::string& expression, const std::vector<std::string>& var_names)
{
    check_reserved_name(var_names, "e");
    check_reserved_name(var_names, "pi");

    auto state = std::make_shared<ExpressionState>(expression, var_names);
    // Set up on the calling thread: the parsers are bound before any other thread sees them, and
    // a call from inside a parallel region needs no nested team.
    for (std::uint64_t i = 0; i < state->holders.size(); ++i)
    {
        prepare(state->holders[i], *state);
    }
    return [state](std::vector<double>& values) { return evaluate_expression(*state, values); };
}

} // namespace quenta::muparser
