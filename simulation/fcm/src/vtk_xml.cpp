/*
 * Emits the tags, the DataArray headers and the raw appended block of a VTK XML file. Depth and
 * offset are shared through the context: elements raise and lower the depth, and write_data_array
 * advances the offset by what the array writer returns. The appended block must come after the
 * last array.
 */
#include "vtk_xml.h"

namespace quenta::fcm
{
namespace
{

void indent(std::ostream& stream, std::uint64_t depth)
{
    for (std::uint64_t i = 0; i < depth; ++i)
        stream << '\t';
}

} // namespace

// Keeps a pointer to the context's depth and a reference to its stream, so the context must
// outlive the element.
VtkXmlElement::VtkXmlElement(VtkXmlContext& context, std::string name,
                             const std::vector<VtkXmlAttribute>& attributes)
    : name_(std::move(name)), depth_(&context.depth), stream_(context.stream)
{
    indent(stream_, *depth_);
    stream_ << '<' << name_ << ' ';
    for (const auto& [key, value] : attributes)
    {
        stream_ << key << "=\"";
        std::visit([this](const auto& v) { stream_ << v; }, value);
        stream_ << "\" ";
    }
    stream_ << ">\n";
    // Raised only after the start tag, so children sit one tab deeper; the destructor lowers it
    // first, which lines up both tags.
    ++*depth_;
}

VtkXmlElement::~VtkXmlElement()
{
    --*depth_;
    indent(stream_, *depth_);
    stream_ << "</" << name_ << ">\n";
}

std::string vtk_type_name(const VtkDataArray::Data& data)
{
    return std::visit(
        [](auto span) -> std::string
        {
            using T = typename decltype(span)::value_type;
            if constexpr (std::is_floating_point_v<T>)
                return "Float" + std::to_string(8 * sizeof(T));
            else
                return "UInt" + std::to_string(8 * sizeof(T));
        },
        data);
}

void write_data_array(VtkXmlContext& context, const VtkDataArray& array)
{
    // The offset is read before the bytes are added: the first array states 0, and if its add
    // returns 100, the second states 100.
    const VtkXmlElement element(context, "DataArray",
                                {{"type", vtk_type_name(array.data)},
                                 {"Name", array.name},
                                 {"NumberOfComponents", array.num_fields},
                                 {"format", "appended"},
                                 {"offset", context.offset}});
    const std::span<const char> bytes = std::visit(
        [](auto span)
        { return std::span<const char>(reinterpret_cast<const char*>(span.data()), span.size_bytes()); },
        array.data);
    context.offset += context.writer.add(bytes);
}

void write_appended_data(VtkXmlContext& context)
{
    const VtkXmlElement appended(context, "AppendedData", {{"encoding", "raw"}});
    // Offsets count from the byte after this underscore.
    context.stream << '_';
    context.writer.write(context.stream);
    context.stream << '\n';
}

} // namespace quenta::fcm
