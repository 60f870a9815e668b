#pragma once

// The front end's own names of analysis types and result fields, apart from the JSON names of the
// model records: a short machine name per analysis for the run records, and a display name, the
// component names and the unit per displayable field for the colour bar. The key -1 stands for
// "none". Built during static initialisation and never written afterwards, so any thread may read
// them; look them up with find() (operator[] would insert).

#include "quenta/io/enumerations.h"

#include <map>
#include <string>
#include <vector>

namespace Kv::Simulation
{
extern const std::map<quenta::io::AnalysisType, std::string> AnalysisTypeNames;
extern const std::map<quenta::io::Field, std::string> FieldDisplayNames;
extern const std::map<quenta::io::Field, std::vector<std::string>> FieldComponentNames;
extern const std::map<quenta::io::Field, std::string> FieldUnits;

// The analysis type's name, or the empty text for a type the table does not hold.
std::string strAnalysisTypeName(quenta::io::AnalysisType eType);
} // namespace Kv::Simulation
