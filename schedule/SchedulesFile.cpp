/*
 * Keeps every schedule in one XML file, Schedules.xml in the data folder. SchedulesToXml writes
 * the whole list and SchedulesFromXml reads it back. The reader refuses the whole file on the
 * first invalid schedule, a repeated id or a newer format, rather than returning part of it.
 * ReadSchedules reads without any lock. UpdateSchedules takes the separate Schedules.lock first,
 * re-reads the file under it, lets the caller change the list and replaces the file atomically, so
 * each change starts from what the previous updater wrote.
 */
#include "schedule/SchedulesFile.h"

#include "config/AtomicFile.h"
#include "config/SettingsXml.h"
#include "config/XmlPrescan.h"
#include "schedule/FileLock.h"
#include "schedule/SchedulePlatform.h"
#include "schedule/UtcTime.h"
#include "support/AppDataPath.h"
#include "support/FileSystem.h"

#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

namespace Tarnwick::Schedule {
namespace {

constexpr std::size_t FileLimit = std::size_t{4} * 1024 * 1024;
// Written into every file; a file naming a higher version is refused rather than rewritten.
constexpr int FormatVersion = 1;

std::optional<PathString> DataFolder(bool create) {
    PathString folder;
    if (!GetAppDataPath(folder, create, true))
        return std::nullopt;
    return folder;
}

// Escapes what would end or break a double-quoted attribute value. Tab, line feed and carriage
// return become character references because XML's attribute-value normalisation turns literal
// ones into spaces, which would change a name or result read back.
std::string Escape(std::string_view text) {
    std::string escaped;
    for (const char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\t':
            escaped += "&#9;";
            break;
        case '\n':
            escaped += "&#10;";
            break;
        case '\r':
            escaped += "&#13;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

// Two digits each: 2 and 5 give "02:05", the HH:MM form the reader expects.
std::string TimeOfDay(int hour, int minute) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", hour, minute);
    return text;
}

// Appends name="value" with a leading space and the value escaped, straight onto the shared output
// string.
struct AttributeWriter {
    std::string& out;
    void operator()(std::string_view name, std::string_view value) {
        out += ' ';
        out += name;
        out += "=\"";
        out += Escape(value);
        out += '"';
    }
};

// The attribute's value, or none when it is missing.
std::optional<std::string> Attribute(const AppConfig::XmlNode& node, const char* name) {
    const AppConfig::XmlAttribute* attribute = node.first_attribute(name);
    if (!attribute)
        return std::nullopt;
    return std::string(attribute->value(), attribute->value_size());
}

// Digits only, so no sign or space is accepted. At most 18 digits keep the value under 10^18,
// within long long. A missing or empty text and one outside min..max give none alike.
std::optional<long long> Number(const std::optional<std::string>& text, long long min,
                                long long max) {
    if (!text || text->empty() || text->size() > 18)
        return std::nullopt;
    long long value = 0;
    for (const char c : *text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < min || value > max)
        return std::nullopt;
    return value;
}

// One <schedule> element, or the reason it cannot be one.
std::optional<Schedule> ReadSchedule(const AppConfig::XmlNode& node, std::string& why) {
    Schedule schedule;
    const auto text = [&](const char* name) { return Attribute(node, name); };
    // Records the reason and yields none, so every check can return through it.
    const auto fail = [&](const std::string& reason) {
        why = reason;
        return std::nullopt;
    };
    const std::optional<std::string> id = text("id");
    if (!id || !IsScheduleId(*id))
        return fail("a schedule without a valid id");
    schedule.id = *id;
    const std::string which = "the schedule " + schedule.id + ": ";
    const auto vmUuid = text("vm-uuid"), vmName = text("vm-name"), tier = text("tier"),
               vboxPath = text("vbox-path"), calendar = text("calendar");
    if (!vmUuid || !vmName || !tier || !IsTierLabel(*tier) || !vboxPath || !calendar)
        return fail(which + "its machine, tier, VirtualBox folder or calendar is missing");
    schedule.vmUuid = *vmUuid;
    schedule.vmName = *vmName;
    schedule.tier = *tier;
    schedule.vboxPath = *vboxPath;
    // Each range matches the limits the Schedule fields carry; last-number may be 0, as it is
    // before any run.
    const auto count = Number(text("count"), 1, 500), interval = Number(text("interval"), 1, 36000),
               keep = Number(text("keep"), 1, 250), timeout = Number(text("timeout"), 10, 600),
               lastNumber = Number(text("last-number"), 0, 2147483647);
    if (!count || !interval || !keep || !timeout || !lastNumber)
        return fail(which + "a number is missing or out of range");
    schedule.count = static_cast<int>(*count);
    schedule.intervalSeconds = static_cast<int>(*interval);
    schedule.keep = static_cast<int>(*keep);
    schedule.timeoutSeconds = static_cast<int>(*timeout);
    schedule.lastNumber = static_cast<int>(*lastNumber);
    const std::optional<std::time_t> created = ParseUtcText(text("created").value_or(""));
    if (!created)
        return fail(which + "it does not say when it was made");
    schedule.created = *created;
    const std::optional<std::string> utc = text("utc");
    // A missing attribute equals neither string, so it fails here and the dereference below always
    // has a value.
    if (utc != "yes" && utc != "no")
        return fail(which + "utc is neither yes nor no");
    schedule.when.utc = *utc == "yes";
    // Only the attributes of the named calendar kind are read; a daily schedule's day attribute,
    // for one, is ignored.
    if (*calendar == "every-hours") {
        schedule.when.kind = Calendar::Kind::EveryHours;
        const std::optional<int> hours = ParseEveryHours(text("every-hours").value_or(""));
        if (!hours)
            return fail(which + "its hours are not a divisor of 24");
        schedule.when.everyHours = *hours;
    } else if (*calendar == "daily" || *calendar == "weekly") {
        schedule.when.kind = *calendar == "daily" ? Calendar::Kind::Daily : Calendar::Kind::Weekly;
        const auto at = ParseTimeOfDay(text("at").value_or(""));
        if (!at)
            return fail(which + "its time of day is not HH:MM");
        schedule.when.hour = at->first;
        schedule.when.minute = at->second;
        if (schedule.when.kind == Calendar::Kind::Weekly) {
            const auto day = ParseWeekday(text("day").value_or(""));
            if (!day)
                return fail(which + "its day is no day of the week");
            schedule.when.day = *day;
        }
    } else {
        return fail(which + "its calendar is none of every-hours, daily and weekly");
    }
    // The last run is optional, but once the element is present all four attributes must be valid
    // and the exit code must lie in 0..255.
    if (const AppConfig::XmlNode* last = node.first_node("last-run")) {
        LastRun run;
        const auto started = ParseUtcText(Attribute(*last, "started").value_or(""));
        const auto ended = ParseUtcText(Attribute(*last, "ended").value_or(""));
        const auto exitCode = Number(Attribute(*last, "exit-code"), 0, 255);
        const auto result = Attribute(*last, "result");
        if (!started || !ended || !exitCode || !result)
            return fail(which + "its last run is incomplete");
        run.started = *started;
        run.ended = *ended;
        run.exitCode = static_cast<int>(*exitCode);
        run.result = *result;
        schedule.last = run;
    }
    return schedule;
}

// Waits (briefly) for the file's lock: runs hold it only to read and write the file.
std::unique_ptr<FileLock> LockSchedulesFile(const PathString& folder, std::string& why) {
    std::unique_ptr<FileLock> lock = FileLock::Open(folder + TARNWICK_PATH("Schedules.lock"), why);
    if (!lock)
        return nullptr;
    // Polls every 20 ms for up to 30 seconds; the lock stays held until the returned object is
    // destroyed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!lock->TryLock()) {
        if (std::chrono::steady_clock::now() > deadline) {
            why = "another Tarnwick has held the schedules file's lock for 30 seconds";
            return nullptr;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return lock;
}

SchedulesRead ReadSchedulesAt(const PathString& path) {
    // A file that cannot be read as a small regular file within the limit comes back as damage
    // with the reader's reason.
    const SmallFileRead read = ReadSmallRegularFile(path, FileLimit);
    switch (read.outcome) {
    // No file yet is an empty list with no damage, which lets the first UpdateSchedules create it.
    case SmallFileRead::Outcome::Missing:
        return {};
    case SmallFileRead::Outcome::Refused:
        return {{}, read.reason};
    case SmallFileRead::Outcome::Read:
        break;
    }
    return SchedulesFromXml(read.bytes);
}

} // namespace

// Attribute names and the calendar's own attributes per kind match what ReadSchedule looks for.
std::string SchedulesToXml(const std::vector<Schedule>& schedules) {
    std::string out =
        "<?xml version=\"1.0\"?>\n<schedules version=\"" + std::to_string(FormatVersion) + "\">\n";
    for (const Schedule& schedule : schedules) {
        out += "\t<schedule";
        AttributeWriter attribute{out};
        attribute("id", schedule.id);
        attribute("vm-uuid", schedule.vmUuid);
        attribute("vm-name", schedule.vmName);
        switch (schedule.when.kind) {
        case Calendar::Kind::EveryHours:
            attribute("calendar", "every-hours");
            attribute("every-hours", std::to_string(schedule.when.everyHours));
            break;
        case Calendar::Kind::Daily:
            attribute("calendar", "daily");
            attribute("at", TimeOfDay(schedule.when.hour, schedule.when.minute));
            break;
        case Calendar::Kind::Weekly:
            attribute("calendar", "weekly");
            attribute("day", WeekdayName(schedule.when.day));
            attribute("at", TimeOfDay(schedule.when.hour, schedule.when.minute));
            break;
        }
        attribute("utc", schedule.when.utc ? "yes" : "no");
        attribute("count", std::to_string(schedule.count));
        attribute("interval", std::to_string(schedule.intervalSeconds));
        attribute("tier", schedule.tier);
        attribute("keep", std::to_string(schedule.keep));
        attribute("vbox-path", schedule.vboxPath);
        attribute("timeout", std::to_string(schedule.timeoutSeconds));
        attribute("last-number", std::to_string(schedule.lastNumber));
        attribute("created", UtcText(schedule.created));
        // Without a last run the element closes itself; with one it gets a single <last-run>
        // child.
        if (!schedule.last) {
            out += "/>\n";
            continue;
        }
        out += ">\n\t\t<last-run";
        attribute("started", UtcText(schedule.last->started));
        attribute("ended", UtcText(schedule.last->ended));
        attribute("exit-code", std::to_string(schedule.last->exitCode));
        attribute("result", schedule.last->result);
        out += "/>\n\t</schedule>\n";
    }
    out += "</schedules>\n";
    return out;
}

SchedulesRead SchedulesFromXml(std::string_view text) {
    // A copy, because the parser works in place and writes into the buffer it is given.
    std::string buffer(text);
    // Before the parser runs: its recursion must not meet a file nested too deeply, and it
    // would take a zero byte or a reference to no XML character without complaint.
    try {
        AppConfig::PrescanXml(buffer);
    } catch (const std::string& why) {
        return {{}, "it is no well-formed XML (" + why + ")"};
    }
    AppConfig::XmlDocument document;
    try {
        document.parse<rapidxml::parse_default>(buffer.data());
    } catch (const rapidxml::parse_error& error) {
        return {{}, std::string("it is no well-formed XML (") + error.what() + ")"};
    }
    const AppConfig::XmlNode* root = document.first_node("schedules");
    if (!root)
        return {{}, "it has no <schedules> element"};
    // The version must be 1..1000000. Above FormatVersion the file is reported as damage, which
    // also keeps UpdateSchedules from overwriting it.
    const auto version = Number(Attribute(*root, "version"), 1, 1000000);
    if (!version)
        return {{}, "it names no format version"};
    if (*version > FormatVersion)
        return {{}, "a newer Tarnwick wrote it (format " + std::to_string(*version) + ")"};
    SchedulesRead read;
    for (const AppConfig::XmlNode* node = root->first_node("schedule"); node;
         node = node->next_sibling("schedule")) {
        std::string why;
        std::optional<Schedule> schedule = ReadSchedule(*node, why);
        // One bad schedule refuses the whole file, not just that entry.
        if (!schedule)
            return {{}, why};
        // Ids must be unique within the file; the first repeat refuses it.
        for (const Schedule& earlier : read.schedules)
            if (earlier.id == schedule->id)
                return {{}, "the id " + schedule->id + " stands twice"};
        read.schedules.push_back(std::move(*schedule));
    }
    return read;
}

std::string SchedulesFilePathText() {
    const std::optional<PathString> folder = DataFolder(false);
    // When the folder cannot be found the text is the file name alone; it serves messages only.
    return Platform::PathToText(folder.value_or(PathString()) + TARNWICK_PATH("Schedules.xml"));
}

SchedulesRead ReadSchedules() {
    // false: reading never creates the data folder.
    const std::optional<PathString> folder = DataFolder(false);
    if (!folder)
        return {{}, "the data folder cannot be found"};
    SchedulesRead read = ReadSchedulesAt(*folder + TARNWICK_PATH("Schedules.xml"));
    // Only the reason is wrapped with the file's path; the list stays empty on damage.
    if (read.damage)
        read.damage = "the schedules file \"" + SchedulesFilePathText() +
                      "\" cannot be used: " + *read.damage;
    return read;
}

std::optional<std::string>
UpdateSchedules(const std::function<bool(std::vector<Schedule>&)>& change) {
    // true here: an update may create the data folder, since it may write the first file.
    const std::optional<PathString> folder = DataFolder(true);
    if (!folder)
        return "the data folder cannot be found or made";
    std::string why;
    const std::unique_ptr<FileLock> lock = LockSchedulesFile(*folder, why);
    if (!lock)
        return "the schedules file cannot be locked: " + why;
    const PathString path = *folder + TARNWICK_PATH("Schedules.xml");
    // Read again under the lock, so a change another updater made since any earlier ReadSchedules
    // is not lost.
    SchedulesRead read = ReadSchedulesAt(path);
    if (read.damage)
        return "the schedules file \"" + SchedulesFilePathText() + "\" cannot be used (" +
               *read.damage + "); it is left as it is: repair or remove it";
    // A change that returns false writes nothing and is no error.
    if (!change(read.schedules))
        return std::nullopt;
    // The lock is still held here; it is released when lock goes out of scope after the write.
    if (!AppConfig::Platform::ReplaceFileAtomically(path, SchedulesToXml(read.schedules)))
        return "the schedules file \"" + SchedulesFilePathText() + "\" cannot be written";
    return std::nullopt;
}

std::string NewScheduleId(const std::vector<Schedule>& taken) {
    std::random_device source;
    while (true) {
        char text[16];
        // One draw, printed as zero-padded lower-case hex; an id equal to one already taken is
        // drawn again.
        std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(source()));
        std::string id = text;
        bool used = false;
        for (const Schedule& schedule : taken)
            used = used || schedule.id == id;
        if (!used)
            return id;
    }
}

// Exactly eight characters of 0-9 and a-f; upper case is refused.
bool IsScheduleId(std::string_view text) {
    if (text.size() != 8)
        return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

// One to 32 letters, digits, underscores or hyphens; it becomes the name prefix before "-".
bool IsTierLabel(std::string_view text) {
    if (text.empty() || text.size() > 32)
        return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
              c == '_' || c == '-'))
            return false;
    return true;
}

} // namespace Tarnwick::Schedule
