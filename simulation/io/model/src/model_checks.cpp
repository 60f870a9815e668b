#include "quenta/io/model_checks.h"

#include "quenta/io/model.h"

namespace quenta::io
{

// The checks and completions are not written yet: a model passes as it is.
void validate(const Model&) {}

void set_defaults(Model&) {}

} // namespace quenta::io
