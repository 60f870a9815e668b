#pragma once

// Validation and completion of a model before it is solved. Validation only reads; the defaults
// fill in what a model file may leave out.

namespace quenta::io
{

struct Model;

// Throws std::runtime_error on the first hard violation; warnings go to the user log.
void validate(const Model& model);

// Fills in the derived values a model file may leave out.
void set_defaults(Model& model);

} // namespace quenta::io
