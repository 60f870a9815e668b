/*
 * Reads a model document from JSON text or a file and writes one back. Reading parses the text,
 * looks at "type" and converts either a single Model or a multiphysics pair, whose two sub-models
 * come from files of their own. Writing prints the same structure, but first moves the geometry of
 * a single model into side files next to the document, so that the printed copy refers to files. A
 * multiphysics model is written as two single models plus the document that joins them.
 */
#include "quenta/io/model_file.h"

#include "quenta/io/geometry_export.h"
#include "quenta/io/model_checks.h"
#include "quenta/util/logging.h"
#include "quenta/util/replace_file.h"

#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <type_traits>

namespace quenta::io
{
namespace fs = std::filesystem;

namespace
{

std::string read_text(const fs::path& path)
{
    // is_regular_file is also false for a missing path, so existence is tested first to give a
    // missing file its own message.
    if (!fs::exists(path))
    {
        util::assertion_failed("std::filesystem::exists( path_to_json )",
                               "ERROR: file '" + path.string() + "' does not exist");
    }
    if (!fs::is_regular_file(path))
    {
        util::assertion_failed("std::filesystem::is_regular_file( path_to_json )",
                               "ERROR: path " + path.string() + " is not a file");
    }
    // Binary mode and the stream buffer iterator keep every byte, line ends and blanks included.
    // An empty file gives an empty string, which parse_document reports.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

nlohmann::json parse_document(const std::string& text)
{
    if (text.empty())
    {
        util::assertion_failed("!json_string.empty()", "Could not parse json string: string is empty.");
    }
    return nlohmann::json::parse(text, nullptr, true, true);
}

bool is_multiphysics(const nlohmann::json& document)
{
    // A document without "type" throws here, so the key is required even for a single model. Any
    // value other than this exact string counts as a single model.
    return document.at("type") == "multiphysics";
}

// The document of one sub-model of a multiphysics pair. Its kind is checked before anything it
// names is read: a multiphysics document there could name itself and never end.
nlohmann::json read_sub_model_document(const fs::path& path)
{
    return parse_document(read_text(path));
}

// A copy of the model whose geometry references point at side files in the folder.
Model externalize_geometry(const Model& model, const fs::path& folder)
{
    // The caller's model is const and keeps its references; every rewrite below goes into this
    // copy.
    Model exported = model;
    GeometryExport geometry(folder);
    // Every path the model already names is reserved before the first reference, place or copy
    // call. Merging this pass with the loops below would let domain 0 be placed before the path of
    // a later condition or coupling had been announced.
    for (const auto& domain : model.domains)
    {
        if (const auto* path = std::get_if<std::string>(&domain.geometry))
            geometry.reserve_in_place(*path);
        if (domain.segmentation)
            if (const auto* path = std::get_if<std::string>(&*domain.segmentation))
                geometry.reserve_in_place(*path);
    }
    for (const auto& condition : model.boundary_conditions)
        if (const auto* path = std::get_if<std::string>(&condition.geometry))
            geometry.reserve_in_place(*path);
    for (const auto& coupling : model.couplings)
        geometry.reserve_in_place(coupling.interface_path);
    for (const auto& rbe2 : model.rbe2)
        geometry.reserve_in_place(rbe2.interface_path);

    // Maps each domain's id before the export to its id afterwards. Couplings and rbe2 name
    // domains by id, so this must be filled completely before their loops run.
    std::map<std::string, std::string> ids;
    for (std::size_t i = 0; i < exported.domains.size(); ++i)
    {
        auto& domain = exported.domains[i];
        // The index keeps suffixes apart between domains: the first gets "_domain_0", the second
        // "_domain_1". A domain's geometry and its segmentation share one suffix.
        const std::string suffix = "_domain_" + std::to_string(i);
        // Taken before the next statement overwrites the geometry, since the old id can't be
        // recovered from the new reference.
        const std::string old_id = get_id(domain.geometry);
        domain.geometry = geometry.reference(domain.geometry, suffix);
        if (domain.segmentation)
        {
            domain.segmentation = geometry.reference(*domain.segmentation, suffix);
        }
        // emplace keeps the first entry, so if domains 0 and 2 share an id, couplings that use it
        // are redirected to the new id of domain 0.
        ids.emplace(old_id, get_id(domain.geometry));
    }
    for (std::size_t j = 0; j < exported.boundary_conditions.size(); ++j)
    {
        auto& condition = exported.boundary_conditions[j];
        condition.geometry = geometry.place(condition.geometry, "_bc_" + std::to_string(j));
    }
    for (auto& coupling : exported.couplings)
    {
        for (std::string* domain : {&coupling.domain_1, &coupling.domain_2})
        {
            // An id that belongs to no domain stays as it was.
            if (const auto it = ids.find(*domain); it != ids.end())
            {
                *domain = it->second;
            }
        }
        coupling.interface_path = geometry.copy(coupling.interface_path);
    }
    for (auto& rbe2 : exported.rbe2)
    {
        rbe2 = export_rbe2_definition(rbe2, ids, geometry);
    }
    return exported;
}

void write_text(const fs::path& path, const std::string& text)
{
    // The text goes to the path that replace_file hands to the callback, not directly to the
    // target. The exception thrown in the callback is what tells replace_file that the new text is
    // incomplete.
    util::replace_file(path, "",
                       [&text](const fs::path& beside)
                       {
                           std::ofstream out(beside, std::ios::binary | std::ios::trunc);
                           out << text << '\n';
                           // Closing flushes what is still buffered, so an error such as a full
                           // disk may show in the stream state only after it. Testing before the
                           // close could miss it.
                           out.close();
                           if (!out)
                           {
                               throw std::runtime_error("cannot write " + beside.string());
                           }
                       });
}

} // namespace

// Loads both halves of the pair from the files the document names. The paths are used as given, so
// a relative one is resolved against the working directory and not against the folder of the
// multiphysics document.
void from_json(const nlohmann::json& j, ElectroMagnetoStatics& problem)
{
    const fs::path electric = j.at("steady_currents_problem").get<std::string>();
    const fs::path magnetic = j.at("magnetostatic_problem").get<std::string>();
    if (!fs::exists(electric))
    {
        util::assertion_failed("std::filesystem::exists( filepath_to_electric_json )",
                               "The json file specified for the electric problem does not exist.");
    }
    if (!fs::exists(magnetic))
    {
        util::assertion_failed("std::filesystem::exists( filepath_to_magnetic_json )",
                               "The json file specified for the magnetic problem does not exist.");
    }
    // Both files are read and parsed before either is converted, so a syntax error in the magnetic
    // file is reported ahead of a conversion error in the electric one.
    const nlohmann::json electric_document = read_sub_model_document(electric);
    const nlohmann::json magnetic_document = read_sub_model_document(magnetic);
    if (is_multiphysics(electric_document))
    {
        throw std::runtime_error(
            "A multiphysics model has been assigned as model for the steady current problem.");
    }
    problem.steady_currents_model = electric_document.get<Model>();
    if (is_multiphysics(magnetic_document))
    {
        throw std::runtime_error(
            "A multiphysics model has been assigned as model for the magnetostatic problem.");
    }
    problem.magnetostatic_model = magnetic_document.get<Model>();
    // The analysis types are known only after conversion. This catches two valid files given in
    // the wrong order, for instance a magnetostatic model under "steady_currents_problem".
    if (problem.steady_currents_model.type != AnalysisType::ELECTRICAL)
    {
        util::assertion_failed(
            "electromagnetostatic.steady_currents_model.type == AnalysisType::ELECTRICAL",
            "The json file passed for the steady currents problem defines a simulation type "
            "different from 'electrical'");
    }
    if (problem.magnetostatic_model.type != AnalysisType::MAGNETO_STATIC)
    {
        util::assertion_failed(
            "electromagnetostatic.magnetostatic_model.type == AnalysisType::MAGNETO_STATIC",
            "The json file passed for the magnetostatic problem defines a simulation type "
            "different from 'magneto_static'");
    }
}

ModelFile read_file(const fs::path& path)
{
    return read_json(read_text(path));
}

ModelFile read_json(const std::string& text)
{
    const nlohmann::json document = parse_document(text);
    if (is_multiphysics(document))
    {
        auto model = document.get<MultiPhysicsModel>();
        // A reference into model, so the defaults set through it are part of what is returned.
        auto& problem = std::get<ElectroMagnetoStatics>(model.problem);
        // Both sub-models are validated before either receives defaults, so validate sees the
        // values as conversion left them.
        validate(problem.steady_currents_model);
        validate(problem.magnetostatic_model);
        set_defaults(problem.steady_currents_model);
        set_defaults(problem.magnetostatic_model);
        return model;
    }
    return document.get<Model>();
}

std::string write_json(const ModelFile& model, int indent)
{
    // Converted into a whole value rather than a temporary: a conversion refused half-way
    // (a value set by code cannot be written) then frees what it had built.
    nlohmann::json document;
    std::visit([&document](const auto& held)
               { nlohmann::adl_serializer<std::decay_t<decltype(held)>>::to_json(document, held); },
               model);
    // Set after the conversion, which may assign the whole document and would then drop a key
    // added earlier.
    document["version"] = "0.1";
    // Non-ASCII characters are written as they are, and strict makes text that is not valid UTF-8
    // throw instead of being altered. A negative indent prints everything on one line.
    return document.dump(indent, ' ', false, nlohmann::json::error_handler_t::strict);
}

void write_file(const ModelFile& model, const fs::path& path, int indent)
{
    // A bare "model.json" has an empty parent path; "." makes the side files land in the working
    // directory beside it.
    const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    std::string text;
    if (const auto* multiphysics = std::get_if<MultiPhysicsModel>(&model))
    {
        const auto& problem = std::get<ElectroMagnetoStatics>(multiphysics->problem);
        // Each call holds a single Model and takes the other branch, so the recursion is one level
        // deep. The file names are fixed, so a second pair written to the same folder replaces the
        // first one's sub-models.
        write_file(ModelFile(problem.steady_currents_model), folder / "steady_currents_model.json", indent);
        write_file(ModelFile(problem.magnetostatic_model), folder / "magnetostatic_model.json", indent);
        text = write_json(model, indent);
    }
    else
    {
        // The document is printed before any side file is written: a model that cannot be
        // written (a function-valued source) leaves the folder untouched.
        write_json(model, indent);
        text = write_json(ModelFile(externalize_geometry(std::get<Model>(model), folder)), indent);
    }
    // The document comes last, once the files it refers to have been written; an exception before
    // this point leaves an earlier document at this path as it was.
    write_text(path, text);
}

} // namespace quenta::io
