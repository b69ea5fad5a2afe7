// Prints the data folder as the program finds it from where this executable lies.
#include "zuriziziz/core/programfolder.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream(stdout) << zz::ProgramFolder() << '\n';
    return 0;
}
