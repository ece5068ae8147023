#include "cli/HelpFormatter.h"

#include "cli/ExitCodes.h"

#include <algorithm>
#include <sstream>

namespace Tarnwick::Cli {
namespace {

constexpr std::size_t LineWidth = 79;  // an 80-column terminal never wraps a line
constexpr std::size_t TermColumn = 26; // where descriptions start
constexpr std::size_t ExitCodeColumn = 7;

// "  term   description", the description wrapped in its column; a term too wide for its column
// stands on a line of its own.
std::string Entry(const std::string& term, const std::string& description, std::size_t column) {
    std::string line = "  " + term;
    if (description.empty())
        return line + "\n";
    if (line.size() + 2 > column)
        return line + "\n" + WrapText(description, column, LineWidth - column);
    line.append(column - line.size(), ' ');
    return line + WrapText(description, column, LineWidth - column).substr(column);
}

} // namespace

HelpFormatter::HelpFormatter(HelpPage helpPage) : page(std::move(helpPage)) {}

std::string HelpFormatter::make_help(const CLI::App* app, std::string, CLI::AppFormatMode) const {
    std::ostringstream out;
    for (std::size_t i = 0; i < page.usage.size(); ++i)
        out << (i == 0 ? "Usage: " : "       ") << page.usage[i] << "\n";
    out << "\n" << WrapText(app->get_description(), 0, LineWidth);

    const std::vector<const CLI::App*> commands = app->get_subcommands({});
    if (!commands.empty()) {
        out << "\nCommands:\n";
        for (const CLI::App* command : commands)
            out << Entry(command->get_name(), command->get_description(), TermColumn);
    }
    out << "\nOptions:\n";
    for (const CLI::Option* option : app->get_options()) {
        if (option->get_group().empty()) // hidden: for tests
            continue;
        out << Entry(make_option_name(option, false), option->get_description(), TermColumn);
    }
    if (!page.notes.empty())
        out << "\n" << WrapText(page.notes, 0, LineWidth);
    if (!page.examples.empty()) {
        out << "\nExamples:\n";
        for (const HelpPage::Example& example : page.examples) {
            out << "  " << example.command << "\n";
            if (!example.explanation.empty())
                out << WrapText(example.explanation, 6, LineWidth - 6);
        }
    }
    out << "\nExit codes:\n";
    for (const ExitCodeMeaning& exit : ExitCodeMeanings)
        if (std::find(page.exitCodes.begin(), page.exitCodes.end(), exit.code) !=
            page.exitCodes.end())
            out << Entry(std::to_string(exit.code), exit.meaning, ExitCodeColumn);
    return out.str();
}

std::string HelpFormatter::make_option_name(const CLI::Option* option, bool) const {
    std::string names;
    const auto add = [&names](const std::string& name) {
        names += (names.empty() ? "" : ", ") + name;
    };
    for (const std::string& name : option->get_snames())
        add("-" + name);
    for (const std::string& name : option->get_lnames())
        add("--" + name);
    return names + make_option_opts(option);
}

std::string HelpFormatter::make_option_opts(const CLI::Option* option) const {
    return option->get_option_text().empty() ? "" : " " + option->get_option_text();
}

std::string WrapText(const std::string& text, std::size_t indent, std::size_t width) {
    std::string wrapped;
    std::string line;
    std::istringstream words(text);
    for (std::string word; words >> word;) {
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            wrapped += std::string(indent, ' ') + line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty())
        wrapped += std::string(indent, ' ') + line + "\n";
    return wrapped;
}

} // namespace Tarnwick::Cli
