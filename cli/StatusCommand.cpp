#include "cli/StatusCommand.h"

#include "cli/CommandSupport.h"
#include "cli/Json.h"
#include "cli/VBoxManageOperations.h"
#include "schedule/ScheduleStatus.h"
#include "schedule/SchedulesFile.h"
#include "support/LocalTime.h"

#include <cstdio>
#include <map>

namespace Tarnwick::Cli {
namespace {

using Schedule::Health;

int Unknown(bool json, const std::string& why) {
    if (json)
        std::printf("{\"status\":\"UNKNOWN\",\"exitCode\":3,\"reason\":%s,\"schedules\":[]}\n",
                    JsonString(why).c_str());
    else
        std::printf("UNKNOWN %s\n", why.c_str());
    return static_cast<int>(Health::Unknown);
}

} // namespace

int RunStatus(const StatusOptions& options) {
    Schedule::AgeLimits limits;
    for (const auto& [text, limit, name] :
         {std::tuple(options.warn, &limits.warn, "--warn"),
          std::tuple(options.critical, &limits.critical, "--critical")}) {
        if (!text)
            continue;
        *limit = Schedule::ParseDuration(*text);
        if (!*limit)
            return Unknown(options.json, std::string(name) + " " + *text +
                                             ": give an age such as 90m, 36h, 2d, 1w or seconds");
    }
    const Schedule::SchedulesRead read = Schedule::ReadSchedules();
    if (read.damage)
        return Unknown(options.json, *read.damage);
    std::vector<Schedule::Schedule> chosen;
    for (const Schedule::Schedule& s : read.schedules)
        if ((!options.id || s.id == *options.id) &&
            (!options.vmName || s.vmName == *options.vmName || s.vmUuid == *options.vmName))
            chosen.push_back(s);
    if (chosen.empty())
        return Unknown(options.json, read.schedules.empty()
                                         ? "there is no schedule"
                                         : "no schedule matches --vm or --schedule");

    // Each machine's snapshots are listed once, however many schedules it has. A list that
    // fails is the check's own trouble, said in its line, not an error of the user's.
    std::map<std::pair<std::string, std::string>,
             std::pair<std::optional<Vm::SnapshotTree>, std::string>>
        trees;
    Health worst = Health::Ok;
    std::vector<Schedule::ScheduleHealth> judged;
    const std::time_t now = std::time(nullptr);
    for (const Schedule::Schedule& s : chosen) {
        const auto key = std::pair(s.vboxPath, s.vmUuid);
        if (!trees.count(key)) {
            try {
                VBoxManageOperations operations(s.vboxPath, s.vmUuid, s.Prefix(), s.timeoutSeconds);
                trees[key] = {OffMainThread([&] { return operations.Snapshots(); }), ""};
            } catch (const OperationFailure& failure) {
                trees[key] = {std::nullopt, failure.text.substr(0, failure.text.find('\n'))};
            }
        }
        Schedule::StatusInput input{s, std::nullopt, trees[key].second};
        if (trees[key].first)
            input.own = Schedule::OwnSnapshots(*trees[key].first, s);
        judged.push_back(Schedule::JudgeSchedule(input, now, limits));
        worst = Schedule::Worse(worst, judged.back().health);
    }
    if (!options.json) {
        for (const Schedule::ScheduleHealth& health : judged)
            std::printf("%s\n", health.line.c_str());
        return static_cast<int>(worst);
    }
    std::string json = "{\"status\":" + JsonString(Schedule::HealthName(worst)) +
                       ",\"exitCode\":" + std::to_string(static_cast<int>(worst)) +
                       ",\"schedules\":[";
    for (std::size_t at = 0; at < judged.size(); ++at) {
        const Schedule::Schedule& s = chosen[at];
        const Schedule::ScheduleHealth& health = judged[at];
        json += std::string(at ? "," : "") + "{\"id\":" + JsonString(s.id) +
                ",\"vm\":" + JsonString(s.vmName) + ",\"tier\":" + JsonString(s.tier) +
                ",\"status\":" + JsonString(Schedule::HealthName(health.health)) +
                ",\"newestSnapshot\":" +
                (health.newestName.empty() ? "null" : JsonString(health.newestName)) +
                ",\"newestAgeSeconds\":" +
                (health.newestAge ? std::to_string(health.newestAge->count()) : "null") +
                ",\"warnAfterSeconds\":" + std::to_string(health.warnAfter.count()) +
                ",\"criticalAfterSeconds\":" + std::to_string(health.criticalAfter.count()) +
                ",\"lastRunExitCode\":" +
                (s.last ? std::to_string(s.last->exitCode) : std::string("null")) +
                ",\"line\":" + JsonString(health.line) + "}";
    }
    std::printf("%s]}\n", json.c_str());
    return static_cast<int>(worst);
}

} // namespace Tarnwick::Cli
