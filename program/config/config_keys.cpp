/*
 * Exposes the internal decoder for parsed JSON configurations to the program.
 */
#include "program/config/config.h"
#include "program/config/config_internal.h"

namespace corvane {

Result<void> decodeConfigKeys(const Json& object, Config& config) { return configdetail::decodeConfig(object, config); }

}  // namespace corvane
