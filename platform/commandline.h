#pragma once
// The program's command line as the start-up compares it: everything after the program's name,
// joined by single blanks, compared as a whole and without regard to case ("-DEBUG", "-STARTUP",
// "-OVERRIDE"). A line holding anything besides one of these words matches none of them.

#include <QString>

#include <optional>

namespace platform {

// The arguments after the program's name, joined by single blanks.
QString CommandLine();
// True when the whole command line, upper-cased, equals the word (given in upper case).
bool CommandLineIs(const QString& upperWord);
// Replaces the real command line (for tests); nothing restores it.
void setCommandLineForTesting(std::optional<QString> line);

} // namespace platform
