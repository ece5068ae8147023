#pragma once

#include "config/AppConfig.h"

#include <string>

namespace Tarnwick::Testing {

// The two records that the save-loop program writes in turn. The long machine names make each
// save take long enough for a kill to land inside it often.
inline void ApplySaveLoopRecord(AppConfig::AppConfig& config, bool second) {
    config.SetAppVersion();
    config.SetConfigVersion();
    config.SetIsSaveOnExit(second);
    config.SetIsFirstSnapImmediate(!second);
    config.SetNumSnaps(second ? 222 : 111);
    config.SetSnapsInterval(second ? 2222 : 1111);
    config.SetSnapsTimeout(second ? 22 : 11);
    config.SetVboxPath(second ? "/second/vbox" : "/first/vbox");
    config.SetVmName(std::string(std::size_t{64} * 1024, second ? 'b' : 'a') +
                     (second ? "]]>2" : "]]>1"));
    config.SetSnapsPrefix(second ? "Second_" : "First_");
    config.SetIsKeepNewest(second);
    config.SetKeepNewest(second ? 2 : 1);
}

} // namespace Tarnwick::Testing
