#pragma once

#include <QString>

namespace zz {

// The program's data folder (sounds, the Music folder, pictures, Logo.gif), ending in "/":
// share/zuriziziz/ beside the installed program, else a "zuriziziz" folder among the XDG data
// folders, else the folder the program runs from.
QString ProgramFolder();

} // namespace zz
