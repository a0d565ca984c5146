#pragma once
// One JSON type for the whole engine: member order is kept, because the
// configuration file and several exchange files are written in a fixed order.
#include <nlohmann/json.hpp>

namespace tovrelle {
using Json = nlohmann::ordered_json;
}
