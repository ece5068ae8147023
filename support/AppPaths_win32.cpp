#include "support/AppPaths.h"

namespace Tarnwick {

const PathString AppDataSubPath = L"\\Brackenholt\\Tarnwick\\";
const PathChar PathSeparator = L'\\';

} // namespace Tarnwick
