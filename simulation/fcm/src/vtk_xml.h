#pragma once

// The element syntax the VTK result files share: a tab per nesting level, a blank after every
// attribute, no escaping, no XML declaration; and the DataArray element over the array writer.

#include "quenta/fcm/vtk_data_array.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace quenta::fcm
{

struct VtkXmlContext
{
    VtuArrayWriter& writer;
    std::ostream& stream;
    std::uint64_t offset = 0;
    std::uint64_t depth = 0;
};

using VtkXmlAttribute = std::pair<std::string, std::variant<std::string, const char*, std::uint64_t>>;

// Writes the start tag on construction and the end tag on destruction.
class VtkXmlElement
{
public:
    VtkXmlElement(VtkXmlContext& context, std::string name,
                  const std::vector<VtkXmlAttribute>& attributes = {});
    VtkXmlElement(const VtkXmlElement&) = delete;
    VtkXmlElement& operator=(const VtkXmlElement&) = delete;
    ~VtkXmlElement();

private:
    std::string name_;
    std::uint64_t* depth_;
    std::ostream& stream_;
};

// "Float32", "Float64", "UInt8" or "UInt64" by the array's element type.
std::string vtk_type_name(const VtkDataArray::Data& data);

// A DataArray element with the array's bytes handed to the array writer at the running offset.
void write_data_array(VtkXmlContext& context, const VtkDataArray& array);

// The appended-data element: "_", the writer's payload, a line end.
void write_appended_data(VtkXmlContext& context);

} // namespace quenta::fcm
