#pragma once

#include <string>
#include <vector>

namespace Tarnwick::Vm::CommandLine {

// One argument as the Windows command-line parser reads it back: always enclosed in double
// quotes; an inner double quote becomes backslash + quote, and the backslashes that stand
// directly before an inner quote or before the closing quote are doubled. Other backslashes and
// every other byte stay as they are.
std::string QuoteArgument(const std::string& text);

// The inverse: splits a command line into its arguments by the rules that the Windows C runtime
// and CommandLineToArgvW apply to every argument after the first. The first token follows the
// same rules here, because the program path is quoted with QuoteArgument too, so a command line
// built from quoted pieces splits back into exactly those pieces.
std::vector<std::string> SplitArguments(const std::string& commandLine);

// The program a command line starts: its first argument as SplitArguments reads it (empty when
// there is none).
std::string ProgramPath(const std::string& commandLine);

} // namespace Tarnwick::Vm::CommandLine
