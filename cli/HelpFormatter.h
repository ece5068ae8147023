#pragma once

// The help pages' layout, written out by hand rather than CLI11's generic one (whose option
// column shows its own notation: "{false}", "Excludes:", "INT:INT in [1 - 500]").

#include "cli/ExitCodes.h"

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

namespace Tarnwick::Cli {

// What one command's page says beyond its description, options and subcommands.
struct HelpPage {
    std::vector<std::string> usage; // one form per line
    std::string notes;              // a paragraph after the options
    struct Example {
        std::string command;
        std::string explanation; // may be empty
    };
    std::vector<Example> examples;
    std::vector<ExitCode> exitCodes; // those the command can end with
};

// Usage, description, commands, options (each option's description carries its range and
// default), notes, examples, exit codes; wrapped to an 80-column terminal. One per command:
// set it on the command after the command's options exist.
class HelpFormatter : public CLI::Formatter {
public:
    explicit HelpFormatter(HelpPage page);

    std::string make_help(const CLI::App* app, std::string name,
                          CLI::AppFormatMode mode) const override;
    // "--count N", "--delay-first, --no-delay-first", "-h, --help".
    std::string make_option_name(const CLI::Option* option, bool positional) const override;
    std::string make_option_opts(const CLI::Option* option) const override;

private:
    HelpPage page;
};

// `text` wrapped at word boundaries into lines of at most `width` characters, each after
// `indent` spaces; a word longer than a line stands alone.
std::string WrapText(const std::string& text, std::size_t indent, std::size_t width);

} // namespace Tarnwick::Cli
