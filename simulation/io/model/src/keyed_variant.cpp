/*
 * Builds the error message for a JSON object that holds the wrong number of a variant's keys. It
 * lists the keys found and then all possible ones.
 */
#include "quenta/io/keyed_variant.h"

#include "quenta/util/logging.h"
#include "quenta/util/text.h"

namespace quenta::io::detail
{
namespace
{

// Each key in double quotes followed by one blank, nothing in between.
std::string key_list(const std::string_view* keys, const bool* present, std::size_t count)
{
    std::string list;
    for (std::size_t i = 0; i < count; ++i)
    {
        // A null present array selects every key; otherwise it needs count entries, like keys.
        if (present == nullptr || present[i])
        {
            list += '"';
            list += keys[i];
            list += "\" ";
        }
    }
    return list;
}

} // namespace

// With expected "one", 2 hits and keys a, b, c of which a and c are present, the text reads:
// expected one key, but found 2 keys ("a" "c" ) [possible keys: "a" "b" "c" ].
void fail_key_count(std::string_view condition, std::string_view expected, std::size_t hits,
                    const std::string_view* keys, const bool* present, std::size_t count)
{
    util::assertion_failed(condition,
                           util::stringify("expected ", expected, " key, but found ", hits, " keys (",
                                           key_list(keys, present, count),
                                           ") [possible keys: ", key_list(keys, nullptr, count), "]"));
}

} // namespace quenta::io::detail
