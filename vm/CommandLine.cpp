#include "vm/CommandLine.h"

namespace Tarnwick::Vm::CommandLine {

std::string QuoteArgument(const std::string& text) {
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (const char c : text) {
        if (c == '\\') {
            ++backslashes;
        } else if (c == '"') {
            // The backslashes before a quote are read back halved, and one more escapes it.
            quoted.append(backslashes + 1, '\\');
            backslashes = 0;
        } else {
            backslashes = 0;
        }
        quoted.push_back(c);
    }
    // Backslashes before the closing quote would escape it unless doubled.
    quoted.append(backslashes, '\\');
    quoted.push_back('"');
    return quoted;
}

std::vector<std::string> SplitArguments(const std::string& commandLine) {
    std::vector<std::string> arguments;
    std::string current;
    bool inArgument = false;
    // Quote state as the Windows parser counts it: 1 inside quotes; 2 right after a closing
    // quote that may still turn out to be the first of a pair ("" inside quotes).
    int quoteCount = 0;
    std::size_t backslashes = 0;
    const std::size_t size = commandLine.size();
    for (std::size_t i = 0; i < size;) {
        const char c = commandLine[i];
        if ((c == ' ' || c == '\t') && quoteCount == 0) {
            current.append(backslashes, '\\');
            backslashes = 0;
            if (inArgument)
                arguments.push_back(std::move(current));
            current.clear();
            inArgument = false;
            ++i;
            continue;
        }
        inArgument = true;
        if (c == '\\') {
            ++backslashes;
            ++i;
            continue;
        }
        if (c != '"') {
            current.append(backslashes, '\\');
            backslashes = 0;
            current.push_back(c);
            ++i;
            continue;
        }
        // A quote: the backslashes before it count half; an odd count makes it a literal quote.
        current.append(backslashes / 2, '\\');
        const bool escaped = backslashes % 2 == 1;
        backslashes = 0;
        ++i;
        if (escaped) {
            current.push_back('"');
            continue;
        }
        ++quoteCount;
        // Consecutive quotes: every third one is a literal quote.
        while (i < size && commandLine[i] == '"') {
            if (++quoteCount == 3) {
                current.push_back('"');
                quoteCount = 0;
            }
            ++i;
        }
        if (quoteCount == 2)
            quoteCount = 0;
    }
    current.append(backslashes, '\\');
    if (inArgument)
        arguments.push_back(std::move(current));
    return arguments;
}

std::string ProgramPath(const std::string& commandLine) {
    std::vector<std::string> arguments = SplitArguments(commandLine);
    return arguments.empty() ? std::string() : std::move(arguments.front());
}

} // namespace Tarnwick::Vm::CommandLine
