#include "support/AppPaths.h"

namespace Tarnwick {

const PathString AppDataSubPath = "/Brackenholt/Tarnwick/";
const PathChar PathSeparator = '/';

} // namespace Tarnwick
