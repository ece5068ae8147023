#pragma once

#include "support/PathString.h"

#include <string_view>

namespace Tarnwick::AppConfig::Platform {

// Puts `bytes` in place of the file at `path` so that a crash or power cut at any moment leaves
// either the old file or the complete new one, never a short one: the bytes go to a new file in
// the same folder, are flushed to the disk, and that file is then renamed over the old one. The
// old file's permissions are kept, and a file that may not be written (read-only) is refused.
// On failure the old file is untouched, the temporary file is removed and the result is false.
// Temporary files of earlier saves of the same file whose writer is gone (killed mid-save) are
// removed first; the one of a save under way in another process is kept.
bool ReplaceFileAtomically(const PathString& path, std::string_view bytes);

} // namespace Tarnwick::AppConfig::Platform
