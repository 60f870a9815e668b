#pragma once

// Formula texts with named variables turned into functions that OpenMP loops may call.

#include <functional>
#include <string>
#include <vector>

namespace quenta::muparser
{

// A formula of its variables: called with one value per name, in the order of the names.
using ExpressionFunction = std::function<double(std::vector<double>&)>;

// Parses `expression` with the variables `var_names` ("e" and "pi" are constants and refused as
// names). The expression is evaluated once here, so a syntax error fails at once, with
// "Parser error: ..." naming the expression, the token and the position.
//
// Every thread evaluates with a parser of its own: OpenMP team members with the copies made
// here, chosen by thread number; any other caller (a plain std::thread, a nested team, a team
// larger than the one counted here) with a parser made for it on its first call. Copies of the
// function share the parsers. Calling it with a number of values other than the number of names
// fails.
ExpressionFunction parse_to_function(const std::string& expression,
                                     const std::vector<std::string>& var_names);

} // namespace quenta::muparser
