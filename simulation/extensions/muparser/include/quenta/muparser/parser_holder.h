#pragma once

// A muparser parser with the values its variables are bound to. Kept out of the function's own
// header, so that users of formulas do not include muparser.

#include <muParser.h>

#include <string>
#include <vector>

namespace quenta::muparser
{

// The variables of `parser` point into `values`, one entry per variable name in the order of the
// names. A copy copies parser and values, but the copied parser still points into the original's
// values: copy holders before configure_parser binds them, never after.
struct ParserHolder
{
    mu::Parser parser;
    std::vector<double> values;
};

// The constants "pi" and "e" and the function atan2(y, x).
void define_parser_constants(mu::Parser& parser);

// Constants, one value per name (the new ones 0), each name bound to its value, and the
// expression set (parsed at its first evaluation).
void configure_parser(ParserHolder& holder, const std::string& expression,
                      const std::vector<std::string>& var_names);

} // namespace quenta::muparser
