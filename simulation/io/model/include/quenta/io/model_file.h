#pragma once

// Model files: a JSON document holding one model, or a multiphysics document naming two
// single-model documents. Paths held by a model are used as written, relative to the working
// directory.

#include "quenta/io/model.h"

#include <filesystem>
#include <string>
#include <variant>

namespace quenta::io
{

using ModelFile = std::variant<Model, MultiPhysicsModel>;

// A single model is returned as read (the caller validates and completes it); the two models of a
// multiphysics document are validated and completed here. Comments are accepted.
ModelFile read_file(const std::filesystem::path& path);
ModelFile read_json(const std::string& text);

// The document with "version": "0.1" at its top level; a negative indent gives one line.
std::string write_json(const ModelFile& model, int indent);

// Writes the document and its side files into the folder of the path: copies of the geometry
// files and NIfTI images of density fields, named in the document by their bare names. A
// multiphysics model also writes its two models as "steady_currents_model.json" and
// "magnetostatic_model.json". Each file is written beside its target and renamed once whole;
// any failure is thrown.
void write_file(const ModelFile& model, const std::filesystem::path& path, int indent);

} // namespace quenta::io
