#include "cli/CommandLineOptions.h"

#include "cli/ExitCodes.h"
#include "support/Version.h"

#include <CLI/CLI.hpp>
#include <iostream>

namespace Tarnwick::Cli {
namespace {

// Options CLI11 leaves unset stay empty optionals.
template <class T> void Adopt(std::optional<T>& target, const CLI::Option* option, const T& value) {
    if (option->count() > 0)
        target = value;
}

} // namespace

Invocation ParseCommandLine(const std::vector<std::string>& arguments) {
    CLI::App app("Takes a timed series of snapshots of one VirtualBox virtual machine. Values "
                 "left out come from Tarnwick's settings file (as the window saved them).",
                 "tarnwick-cli");
    app.set_version_flag("--version", std::string("tarnwick-cli ") + CurrentAppVersionText);
    app.require_subcommand(1);

    CLI::App* take = app.add_subcommand("take", "Take a series of snapshots of one machine.");
    TakeOptions takeOptions;
    int count = 0, interval = 0, timeout = 0, keep = 0;
    std::string prefix, vboxPath;
    take->add_option("--vm", takeOptions.vmName, "The machine's name (or UUID)")->required();
    const CLI::Option* countOption =
        take->add_option("--count", count, "Number of snapshots")->check(CLI::Range(1, 500));
    const CLI::Option* intervalOption =
        take->add_option("--interval", interval,
                         "Seconds from the end of one snapshot to the "
                         "start of the next")
            ->check(CLI::Range(1, 36000));
    const CLI::Option* prefixOption =
        take->add_option("--prefix", prefix, "Snapshot name prefix; the number follows it");
    const CLI::Option* timeoutOption =
        take->add_option("--timeout", timeout, "Seconds one VBoxManage command may take")
            ->check(CLI::Range(10, 600));
    bool delayFirst = false;
    const CLI::Option* delayOption =
        take->add_flag("--delay-first,!--no-delay-first", delayFirst,
                       "Wait one interval before the first snapshot too (or not)");
    const CLI::Option* keepOption =
        take->add_option("--keep", keep, "Keep only the newest K snapshots of this series")
            ->check(CLI::Range(1, 250));
    const CLI::Option* takeVboxOption =
        take->add_option("--vbox-path", vboxPath, "The folder that holds VBoxManage");

    CLI::App* list = app.add_subcommand("list-vms", "List the machines VirtualBox knows.");
    std::string listVboxPath;
    const CLI::Option* listVboxOption =
        list->add_option("--vbox-path", listVboxPath, "The folder that holds VBoxManage");

    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& error) {
        const int code = app.exit(error, std::cout, std::cerr);
        return code == 0 ? AllTaken : BadUsage;
    }
    if (list->parsed()) {
        ListVmsOptions options;
        Adopt(options.vboxPath, listVboxOption, listVboxPath);
        return options;
    }
    Adopt(takeOptions.count, countOption, count);
    Adopt(takeOptions.intervalSeconds, intervalOption, interval);
    Adopt(takeOptions.prefix, prefixOption, prefix);
    Adopt(takeOptions.timeoutSeconds, timeoutOption, timeout);
    Adopt(takeOptions.keepNewest, keepOption, keep);
    Adopt(takeOptions.delayFirst, delayOption, delayFirst);
    Adopt(takeOptions.vboxPath, takeVboxOption, vboxPath);
    return takeOptions;
}

} // namespace Tarnwick::Cli
