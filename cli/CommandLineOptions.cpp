/*
 * Turns tarnwick-cli's argument list into one Invocation: the options of take, list-vms, status,
 * or one of schedule's add, list, remove and run. ParseCommandLine registers every subcommand and
 * option on a CLI11 App, with ScheduleCommandLine handling schedule's part. It attaches a
 * HelpFormatter page to each command, then parses the reversed arguments. NumberOption keeps each
 * integer option as text, checks it with DecimalValue during the parse, and converts it only
 * afterwards. Adopt copies the other options, so an option not given leaves its field empty or at
 * its struct's default. Parse errors and help or version requests return AllTaken or BadUsage
 * instead.
 */
#include "cli/CommandLineOptions.h"

#include "cli/ExitCodes.h"
#include "cli/HelpFormatter.h"
#include "config/SettingDefaults.h"
#include "support/Version.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>

namespace Tarnwick::Cli {
namespace {

// Options CLI11 leaves unset stay empty optionals.
template <class T> void Adopt(std::optional<T>& target, const CLI::Option* option, const T& value) {
    // count() is how often the option appeared on the line; zero leaves target untouched.
    if (option->count() > 0)
        target = value;
}

// A whole number as people write it: decimal digits after an optional sign. CLI11's own
// conversion would read "010" as octal and "0x3" as hexadecimal.
std::optional<long long> DecimalValue(const std::string& text) {
    // A leading - or + is skipped here and its sign is applied at the end.
    const bool signed_ = !text.empty() && (text[0] == '-' || text[0] == '+');
    const std::size_t first = signed_ ? 1 : 0;
    // Empty text gives first 0, equal to size, and a lone sign gives first 1, equal to size; both
    // are no number.
    if (first == text.size())
        return std::nullopt;
    constexpr long long cap = 1'000'000'000'000LL; // far beyond every range; no overflow
    long long magnitude = 0;
    // Every remaining character must be a digit: "0x3", "1.5" and "1 " give nullopt, "010" gives
    // 10, and "-3" gives -3.
    for (std::size_t at = first; at < text.size(); ++at) {
        if (text[at] < '0' || text[at] > '9')
            return std::nullopt;
        // min holds the magnitude at the cap before the next multiply, so it never exceeds cap *
        // 10 + 9. A value held at the cap still fails every range check.
        magnitude = std::min(magnitude * 10 + (text[at] - '0'), cap);
    }
    return text[0] == '-' ? -magnitude : magnitude;
}

// An option's help text with the value used when neither the option nor the settings give one.
std::string WithDefault(const std::string& description, const std::string& builtIn) {
    // For example, "Snapshots per run" and "1" give "Snapshots per run (default: 1)".
    return description + " (default: " + builtIn + ")";
}

// An integer option read as text and judged here, so that a bad value says which way it is bad.
struct NumberOption {
    // The raw text CLI11 fills in; it becomes a number only after the parse.
    std::string text;
    // Null until Add runs, so AdoptInto and ValueOr need Add to have been called.
    CLI::Option* option = nullptr;

    // `placeholder` names the value in the help ("N"); `builtIn` is the default shown there.
    void Add(CLI::App& command, const std::string& name, const std::string& placeholder,
             const std::string& description, int min, int max, const std::string& builtIn) {
        // The range also goes into the help: --count with 1 and 500 reads "Snapshots per run, 1 to
        // 500 (default: 1)".
        const std::string range = ", " + std::to_string(min) + " to " + std::to_string(max);
        option = command.add_option(name, text, WithDefault(description + range, builtIn))
                     ->option_text(placeholder)
                     ->check(CLI::Validator(
                         [min, max](const std::string& value) -> std::string {
                             // CLI11 treats an empty returned string as valid and any other as the
                             // error message. With range 1 to 250, --keep 0 fails with "0 is not
                             // in range 1 to 250" and --keep x with "x is not a number".
                             const std::optional<long long> number = DecimalValue(value);
                             if (!number)
                                 return value + " is not a number";
                             if (*number < min || *number > max)
                                 return value + " is not in range " + std::to_string(min) + " to " +
                                        std::to_string(max);
                             return {};
                         },
                         "INT in [" + std::to_string(min) + " - " + std::to_string(max) + "]"));
    }
    // Dereferences DecimalValue unchecked: after a successful parse the validator has already
    // accepted the text, so it is a number within min to max and fits an int.
    void AdoptInto(std::optional<int>& target) const {
        if (option->count() > 0)
            target = static_cast<int>(*DecimalValue(text));
    }
    // Returns the given value, or builtIn when the option was not on the line; unlike AdoptInto,
    // the result is never empty.
    int ValueOr(int builtIn) const {
        return option->count() > 0 ? static_cast<int>(*DecimalValue(text)) : builtIn;
    }
};

// take and schedule run share this --lock-wait option, 0 to 86400 seconds, with
// DefaultLockWaitSeconds shown as its default.
void AddLockWait(CLI::App& command, NumberOption& lockWait) {
    lockWait.Add(command, "--lock-wait", "SECONDS",
                 "Seconds to wait while another Tarnwick run holds the machine", 0, 86400,
                 std::to_string(DefaultLockWaitSeconds));
}

// `schedule` and its commands: add, list, remove, run.
class ScheduleCommandLine {
public:
    // Registers schedule and its four subcommands on app. Parsed later reads back the pointers and
    // bound texts kept here, so this object must outlive the parse.
    explicit ScheduleCommandLine(CLI::App& app) {
        schedule = app.add_subcommand(
            "schedule", "Make, list, remove and run schedules kept by the system's scheduler.");
        // Exactly one of add, list, remove and run must follow schedule.
        schedule->require_subcommand(1);

        add = schedule->add_subcommand("add", "Schedule snapshots of a machine.");
        add->add_option("--vm", addOptions.vmName, "The machine, by name or UUID (required)")
            ->option_text("NAME")
            ->required();
        every = add->add_option("--every", everyText,
                                "Every HOURS hours (a divisor of 24), at "
                                "the full hours that are multiples of it")
                    ->option_text("HOURS");
        daily = add->add_option("--daily", dailyText, "Every day at HH:MM")->option_text("HH:MM");
        // --weekly takes two words, DAY and HH:MM, into weeklyText.
        weekly = add->add_option("--weekly", weeklyText, "Every week on DAY (mon...sun) at HH:MM")
                     ->option_text("DAY HH:MM")
                     ->expected(2);
        // The three timings exclude each other in every pairing, so at most one appears; the
        // parser itself does not demand any of them.
        every->excludes(daily)->excludes(weekly);
        daily->excludes(weekly);
        add->add_flag("--utc", addOptions.utc, "The time is UTC, not the local clock");
        tier = add->add_option("--tier", tierText,
                               "The tier: its snapshots are named <tier>-<n> (default: hourly, "
                               "daily or weekly by the calendar)")
                   ->option_text("LABEL");
        keep.Add(*add, "--keep", "N", "Keep the newest N of the schedule's own snapshots", 1, 250,
                 "24 hourly, 7 daily, 4 weekly");
        count.Add(*add, "--count", "N", "Snapshots per run", 1, 500, "1");
        interval.Add(*add, "--interval", "SECONDS", "Seconds between a run's snapshots", 1, 36000,
                     "60");
        vboxPath = add->add_option("--vbox-path", vboxPathText,
                                   WithDefault("The folder that holds VBoxManage",
                                               "as saved in the window, else " +
                                                   AppConfig::DefaultVboxPath()))
                       ->option_text("DIR");
        timeout.Add(
            *add, "--timeout", "SECONDS", "Seconds one VBoxManage command may take", 10, 600,
            "as saved in the window, else " + std::to_string(AppConfig::DefaultSnapsTimeout));

        list = schedule->add_subcommand("list", "List the schedules, their runs and their jobs.");
        list->add_flag("--json", listOptions.json, "One JSON document instead of lines");

        remove = schedule->add_subcommand(
            "remove", "End a schedule's job and remove it (its snapshots stay).");
        remove->add_option("ID", removeOptions.id, "The schedule's id")->required();

        run = schedule->add_subcommand("run", "Run a schedule once, as its job does.");
        run->add_option("ID", runOptions.id, "The schedule's id")->required();
        run->add_flag("--dry-run", runOptions.dryRun,
                      "Print the names, times and deletions the run would make; take and delete "
                      "nothing");
        AddLockWait(*run, lockWait);
        // An empty group hides --busy-wait-unit-ms from the help.
        busyWaitUnit.Add(*run, "--busy-wait-unit-ms", "MS", "", 1, 1000, "1000");
        busyWaitUnit.option->group("");
    }

    // Gives schedule and each of its subcommands a help page; it uses the subcommand pointers, so
    // it must run after the constructor.
    void LayOutHelp() {
        // Most pages list these three exit codes; run's page lists its own longer set.
        const std::vector<ExitCode> codes{AllTaken, OperationFailed, BadUsage};
        const HelpPage::Example nightly{
            "tarnwick-cli schedule add --vm \"Build Box\" --daily 02:30",
            "a snapshot every night, keeping the newest 7"};
        const HelpPage::Example hourly{
            "tarnwick-cli schedule add --vm \"Build Box\" --every 4 --keep 12", ""};
        schedule->formatter(std::make_shared<HelpFormatter>(HelpPage{
            {"tarnwick-cli schedule add --vm NAME WHEN [options]",
             "tarnwick-cli schedule list [--json]", "tarnwick-cli schedule remove ID",
             "tarnwick-cli schedule run ID [--dry-run]"},
            ScheduleNote() + " WHEN is --every HOURS, --daily HH:MM or --weekly DAY HH:MM.",
            {nightly, hourly},
            codes}));
        add->formatter(std::make_shared<HelpFormatter>(HelpPage{
            {"tarnwick-cli schedule add --vm NAME WHEN [options]"},
            ScheduleNote() + " WHEN is --every HOURS, --daily HH:MM or --weekly DAY HH:MM. Prints "
                             "the new schedule's id alone on its first line, then its "
                             "next three runs.",
            {nightly, hourly},
            codes}));
        list->formatter(std::make_shared<HelpFormatter>(
            HelpPage{{"tarnwick-cli schedule list [--json]"},
                     "Each schedule with its next and last run, the last result and whether the "
                     "system holds its job; jobs of Tarnwick's that no schedule records are "
                     "listed as orphans.",
                     {},
                     codes}));
        remove->formatter(std::make_shared<HelpFormatter>(
            HelpPage{{"tarnwick-cli schedule remove ID"},
                     "Ends the job and removes the schedule; the snapshots it took stay.",
                     {},
                     codes}));
        run->formatter(std::make_shared<HelpFormatter>(HelpPage{
            {"tarnwick-cli schedule run ID [--dry-run]"},
            "Takes the schedule's snapshots now, then deletes its own oldest beyond those it "
            "keeps; never another snapshot. Waits while another run holds the machine.",
            {},
            {AllTaken, OperationFailed, BadUsage, WouldPassDepthLimit, MachineLocked, Interrupted,
             Terminated}}));
    }

    // The command given, if it was one of these.
    std::optional<Invocation> Parsed() {
        // Only the subcommand CLI11 parsed becomes an Invocation. add and run copy their texts and
        // numbers in here, while list and remove were bound directly to their option structs.
        if (add->parsed()) {
            if (every->count() > 0)
                addOptions.every = everyText;
            if (daily->count() > 0)
                addOptions.daily = dailyText;
            if (weekly->count() > 0)
                addOptions.weekly = weeklyText;
            if (tier->count() > 0)
                addOptions.tier = tierText;
            if (vboxPath->count() > 0)
                addOptions.vboxPath = vboxPathText;
            // --keep and --timeout stay empty when not given, while --count and --interval fall
            // back to addOptions' own values.
            keep.AdoptInto(addOptions.keep);
            addOptions.count = count.ValueOr(addOptions.count);
            addOptions.intervalSeconds = interval.ValueOr(addOptions.intervalSeconds);
            timeout.AdoptInto(addOptions.timeoutSeconds);
            return addOptions;
        }
        if (list->parsed())
            return listOptions;
        if (remove->parsed())
            return removeOptions;
        if (run->parsed()) {
            // The lock wait keeps runOptions' value when not given; the busy-wait unit stays
            // empty.
            runOptions.lockWaitSeconds = lockWait.ValueOr(runOptions.lockWaitSeconds);
            busyWaitUnit.AdoptInto(runOptions.busyWaitUnitMs);
            return runOptions;
        }
        // None of schedule's commands was given, so the caller checks the other subcommands.
        return std::nullopt;
    }

private:
    static std::string ScheduleNote() {
        return "The system's own scheduler runs each schedule (a systemd user timer; a Task "
               "Scheduler task), also after a reboot, once for the runs it missed. Each run takes "
               "the machine's snapshots named <tier>-<n>, marked with the schedule's id, and "
               "deletes only its own oldest beyond --keep.";
    }

    CLI::App* schedule = nullptr;
    CLI::App* add = nullptr;
    CLI::App* list = nullptr;
    CLI::App* remove = nullptr;
    CLI::App* run = nullptr;
    ScheduleAddOptions addOptions;
    ScheduleListOptions listOptions;
    ScheduleRemoveOptions removeOptions;
    ScheduleRunOptions runOptions;
    // The texts CLI11 writes into; they are copied into addOptions only when their option was
    // given.
    std::string everyText, dailyText, tierText, vboxPathText;
    std::vector<std::string> weeklyText;
    CLI::Option* every = nullptr;
    CLI::Option* daily = nullptr;
    CLI::Option* weekly = nullptr;
    CLI::Option* tier = nullptr;
    CLI::Option* vboxPath = nullptr;
    // keep, count, interval and timeout belong to add; lockWait and busyWaitUnit belong to run.
    NumberOption keep, count, interval, timeout, lockWait, busyWaitUnit;
};

// The arguments nobody took, in the order given. (CLI11 2.1's own message lists them backwards;
// its ExtrasError joins the list from its end, so the list goes in reversed.)
void RefuseExtras(const CLI::App& app) {
    // remaining(true) also collects what the subcommands left over.
    std::vector<std::string> extras = app.remaining(true);
    if (extras.empty())
        return;
    std::reverse(extras.begin(), extras.end());
    throw CLI::ExtrasError(extras);
}

// Without a subcommand the first word that is no option was meant as one: name it.
void NameTheUnknownSubcommand(const CLI::App& app) {
    // A parsed subcommand means the RequiredError concerns something else, such as a missing --vm,
    // so nothing is named here.
    if (!app.get_subcommands().empty())
        return;
    // Names the first word that does not start with '-': "tarnwick-cli tkae --vm x" fails with
    // "\"tkae\" is not a subcommand; ...". Without such a word nothing is thrown and the caller
    // rethrows.
    for (const std::string& word : app.remaining(false)) {
        if (!word.empty() && word[0] != '-')
            throw CLI::ValidationError("\"" + word +
                                       "\" is not a subcommand; the subcommands are take, "
                                       "list-vms, schedule and status");
    }
}

// Each command's help page: its forms, what the options leave to the settings, the README's
// examples and the exit codes it can end with.
void LayOutHelp(CLI::App& app, CLI::App& take, CLI::App& list) {
    // The shared start of the main, take and list-vms pages; each page appends its own ending.
    const std::string fromSettings =
        "Values left out come from the settings the Tarnwick window saves (tarnwick-cli never "
        "writes them)";
    // The exit codes a series of snapshots can end with, shown on the main and take pages.
    const std::vector<ExitCode> seriesExits{
        AllTaken,      OperationFailed, BadUsage,  WouldPassDepthLimit,
        MachineLocked, Interrupted,     Terminated};
    const HelpPage::Example everyValue{
        "tarnwick-cli take --vm \"Build Box\" --count 24 --interval 3600 --keep 6",
        "24 snapshots an hour apart, keeping the newest 6"};
    const HelpPage::Example asSaved{"tarnwick-cli take --vm \"Build Box\"",
                                    "count, interval, prefix... as saved in the window"};
    const HelpPage::Example listing{"tarnwick-cli list-vms --vbox-path /usr/bin", ""};
    app.formatter(std::make_shared<HelpFormatter>(HelpPage{
        {"tarnwick-cli take --vm NAME [options]", "tarnwick-cli list-vms [options]",
         "tarnwick-cli schedule add|list|remove|run ...", "tarnwick-cli status [options]",
         "tarnwick-cli --version | --help", "tarnwick-cli COMMAND --help"},
        fromSettings + ". \"tarnwick-cli COMMAND --help\" shows a command's options and their "
                       "defaults.",
        {everyValue, asSaved, listing},
        seriesExits}));
    take.formatter(std::make_shared<HelpFormatter>(HelpPage{
        {"tarnwick-cli take --vm NAME [options]"},
        fromSettings + "; the defaults shown hold where no settings were saved. Numbers are "
                       "decimal. On a terminal, progress is one live line; otherwise one line "
                       "with its time per event. The first Ctrl+C lets the snapshot under way "
                       "finish, then stops.",
        {everyValue, asSaved},
        seriesExits}));
    list.formatter(std::make_shared<HelpFormatter>(
        HelpPage{{"tarnwick-cli list-vms [options]"},
                 fromSettings + "; the defaults shown hold where no settings were saved.",
                 {listing},
                 {AllTaken, OperationFailed, BadUsage}}));
}

} // namespace

// Builds a fresh CLI11 App on each call. Every bound variable below is local, so each value must
// be copied out before returning.
Invocation ParseCommandLine(const std::vector<std::string>& arguments) {
    CLI::App app("Takes a timed series of snapshots of one VirtualBox virtual machine, as the "
                 "Tarnwick window does, without a window: for cron, systemd and ssh sessions.",
                 "tarnwick-cli");
    // Before the subcommands: they take the same help flag.
    app.set_help_flag("-h,--help", "Show this help and exit");
    app.set_version_flag("--version", std::string("tarnwick-cli ") + CurrentAppVersionText,
                         "Show the version and exit");
    // Giving no subcommand makes CLI11 raise RequiredError, which the catch below turns into a
    // message naming the mistyped word.
    app.require_subcommand(1);
    // Unexpected arguments are collected and refused after the parse, in the order given.
    app.allow_extras();

    CLI::App* take = app.add_subcommand("take", "Take a series of snapshots of one machine.");
    TakeOptions takeOptions;
    NumberOption count, interval, timeout, keep;
    std::string prefix, vboxPath;
    take->add_option("--vm", takeOptions.vmName, "The machine, by name or UUID (required)")
        ->option_text("NAME")
        ->required();
    count.Add(*take, "--count", "N", "Number of snapshots", 1, 500,
              std::to_string(AppConfig::DefaultNumSnaps));
    interval.Add(*take, "--interval", "SECONDS",
                 "Seconds from the end of one snapshot to the start of the next", 1, 36000,
                 std::to_string(AppConfig::DefaultSnapsInterval));
    const CLI::Option* prefixOption =
        take->add_option("--prefix", prefix,
                         WithDefault("Snapshot name prefix; the snapshot's number follows it",
                                     "\"" + AppConfig::DefaultSnapsPrefix + "\""))
            ->option_text("TEXT");
    timeout.Add(*take, "--timeout", "SECONDS", "Seconds one VBoxManage command may take", 10, 600,
                std::to_string(AppConfig::DefaultSnapsTimeout));
    // delayFirst, live, continueNumbering and retryBusy are adopted only when their flag or its !
    // negation was given; the negation sets the bool to false.
    bool delayFirst = false;
    const CLI::Option* delayOption = take->add_flag(
        "--delay-first,!--no-delay-first", delayFirst,
        WithDefault("Whether the first snapshot waits one interval too",
                    AppConfig::DefaultIsFirstSnapImmediate ? "--delay-first" : "--no-delay-first"));
    keep.Add(*take, "--keep", "K", "Keep only the newest K snapshots of this series", 1, 250,
             AppConfig::DefaultIsKeepNewest ? std::to_string(AppConfig::DefaultKeepNewest)
                                            : "every snapshot is kept");
    // Excludes keep.option, so keep.Add must come first or that pointer would still be null.
    take->add_flag("--keep-all", takeOptions.keepAll,
                   "Keep every snapshot of this series, even when the settings keep only the "
                   "newest (not with --keep)")
        ->excludes(keep.option);
    const CLI::Option* takeVboxOption =
        take->add_option(
                "--vbox-path", vboxPath,
                WithDefault("The folder that holds VBoxManage", AppConfig::DefaultVboxPath()))
            ->option_text("DIR");
    // Without a text CLI11 leaves nothing or one empty text; an empty text describes nothing, so
    // both mean Tarnwick's line.
    std::vector<std::string> description;
    CLI::Option* descriptionOption =
        take->add_option("--description", description,
                         WithDefault("Describe each snapshot: with TEXT that text, without it "
                                     "which series took it, when and at what interval",
                                     AppConfig::DefaultIsDescribeSnapshots ? "--description"
                                                                           : "--no-description"))
            ->option_text("[TEXT]")
            ->expected(0, 1);
    take->add_flag("--no-description", takeOptions.noDescription,
                   "Take snapshots without a description, whatever the settings say")
        ->excludes(descriptionOption);
    bool live = false, continueNumbering = false, retryBusy = false;
    const CLI::Option* liveOption = take->add_flag(
        "--live,!--pause", live,
        WithDefault("Take each snapshot while the machine runs (crash-consistent only), or "
                    "pause it as usual",
                    AppConfig::DefaultIsTakeLive ? "--live" : "--pause"));
    const CLI::Option* continueOption = take->add_flag(
        "--continue-numbering,!--restart-numbering", continueNumbering,
        WithDefault("Number on from the highest <prefix><n> already on the machine, or from 1",
                    AppConfig::DefaultIsContinueNumbering ? "--continue-numbering"
                                                          : "--restart-numbering"));
    const CLI::Option* retryOption = take->add_flag(
        "--retry-busy,!--no-retry-busy", retryBusy,
        WithDefault("Try a take or delete again (3 times, 5, 10 and 20 s apart) when the "
                    "machine is busy, or fail at once",
                    AppConfig::DefaultIsRetryBusy ? "--retry-busy" : "--no-retry-busy"));
    take->add_flag("--dry-run", takeOptions.dryRun,
                   "Print the names, times and deletions the series would make; take and delete "
                   "nothing (the snapshot list is read)");
    NumberOption lockWait;
    AddLockWait(*take, lockWait);
    // For tests only: the unit of the busy machine's waits (1000 ms in use); not in the help.
    NumberOption busyWaitUnit;
    busyWaitUnit.Add(*take, "--busy-wait-unit-ms", "MS", "", 1, 1000, "1000");
    busyWaitUnit.option->group("");

    CLI::App* list = app.add_subcommand("list-vms", "List the machines VirtualBox knows, one name "
                                                    "a line, as they are.");
    std::string listVboxPath;
    const CLI::Option* listVboxOption =
        list->add_option(
                "--vbox-path", listVboxPath,
                WithDefault("The folder that holds VBoxManage", AppConfig::DefaultVboxPath()))
            ->option_text("DIR");
    NumberOption listTimeout;
    listTimeout.Add(*list, "--timeout", "SECONDS", "Seconds VBoxManage may take", 10, 600,
                    std::to_string(AppConfig::DefaultSnapsTimeout));

    // Adds schedule; the object's pointers and texts stay alive until Parsed is called below.
    ScheduleCommandLine schedule(app);
    CLI::App* status = app.add_subcommand(
        "status", "Check each schedule's newest snapshot and last run, for a monitor.");
    StatusOptions statusOptions;
    std::string statusVm, statusId, statusWarn, statusCritical;
    const CLI::Option* statusVmOption =
        status->add_option("--vm", statusVm, "Only the schedules of this machine (name or UUID)")
            ->option_text("NAME");
    const CLI::Option* statusIdOption =
        status->add_option("--schedule", statusId, "Only this schedule")->option_text("ID");
    const CLI::Option* warnOption =
        status
            ->add_option("--warn", statusWarn,
                         "Warn when the newest own snapshot is older (90m, 36h, 2d, 1w or seconds; "
                         "default: 1.5 of the schedule's interval)")
            ->option_text("AGE");
    const CLI::Option* criticalOption =
        status
            ->add_option("--critical", statusCritical,
                         "Critical when it is older (default: 3 of the schedule's interval)")
            ->option_text("AGE");
    status->add_flag("--json", statusOptions.json, "One JSON document instead of lines");

    // Help pages are attached only after every option exists.
    LayOutHelp(app, *take, *list);
    schedule.LayOutHelp();
    // The status page lists no ExitCode values; its text names the monitoring codes instead.
    status->formatter(std::make_shared<HelpFormatter>(HelpPage{
        {"tarnwick-cli status [--vm NAME] [--schedule ID] [options]"},
        "One line per schedule: OK, WARNING, CRITICAL or UNKNOWN, the age of its newest own "
        "snapshot against its limits, and its last run. The exit code is the worst of them, as "
        "monitoring plugins report: 0 ok, 1 warning, 2 critical, 3 unknown (also when there is no "
        "schedule, or VirtualBox cannot list a machine's snapshots).",
        {{"tarnwick-cli status --warn 36h --critical 3d", "for a check run by a monitor"}},
        {}}));

    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    // The inner try only improves the message for a missing subcommand and rethrows. The outer one
    // handles every parse error, including the ExtrasError from RefuseExtras.
    try {
        try {
            app.parse(reversed);
        } catch (const CLI::RequiredError&) {
            NameTheUnknownSubcommand(app);
            throw;
        }
        RefuseExtras(app);
    } catch (const CLI::ParseError& error) {
        // app.exit prints the help, version or error and returns a code: 0, meaning help or
        // version was asked for, maps to AllTaken, and anything else to BadUsage.
        const int code = app.exit(error, std::cout, std::cerr);
        return code == 0 ? AllTaken : BadUsage;
    }
    // Checks schedule, then status, then list-vms. Exactly one subcommand is required and the
    // parse succeeded, so falling past all three means take.
    if (std::optional<Invocation> scheduled = schedule.Parsed())
        return *scheduled;
    if (status->parsed()) {
        Adopt(statusOptions.vmName, statusVmOption, statusVm);
        Adopt(statusOptions.id, statusIdOption, statusId);
        Adopt(statusOptions.warn, warnOption, statusWarn);
        Adopt(statusOptions.critical, criticalOption, statusCritical);
        return statusOptions;
    }
    if (list->parsed()) {
        ListVmsOptions options;
        Adopt(options.vboxPath, listVboxOption, listVboxPath);
        listTimeout.AdoptInto(options.timeoutSeconds);
        return options;
    }
    // take's numbers and texts stay empty optionals when not given.
    count.AdoptInto(takeOptions.count);
    interval.AdoptInto(takeOptions.intervalSeconds);
    Adopt(takeOptions.prefix, prefixOption, prefix);
    timeout.AdoptInto(takeOptions.timeoutSeconds);
    keep.AdoptInto(takeOptions.keepNewest);
    Adopt(takeOptions.delayFirst, delayOption, delayFirst);
    Adopt(takeOptions.vboxPath, takeVboxOption, vboxPath);
    // --description alone, or with an empty text, sets description to nullopt; --description TEXT
    // sets it to TEXT.
    if (descriptionOption->count() > 0)
        takeOptions.description = description.empty() || description.front().empty()
                                      ? std::nullopt
                                      : std::optional(description.front());
    Adopt(takeOptions.live, liveOption, live);
    Adopt(takeOptions.continueNumbering, continueOption, continueNumbering);
    Adopt(takeOptions.retryBusy, retryOption, retryBusy);
    busyWaitUnit.AdoptInto(takeOptions.busyWaitUnitMs);
    // The lock wait falls back to takeOptions' own value rather than staying empty.
    takeOptions.lockWaitSeconds = lockWait.ValueOr(takeOptions.lockWaitSeconds);
    return takeOptions;
}

} // namespace Tarnwick::Cli
