#include "support/AppPaths.h"

namespace Tarnwick {

const PathString ErrorLogFileName = TARNWICK_PATH("Error.log");

} // namespace Tarnwick
