// The program the user starts: a greeting and the build line, then the engine runs the
// process.

#include "Startup/EntryPoint.h"

#include <QString>

#include <iostream>

int main(int argc, char* argv[])
{
    std::cout << QString("Starting Plexa Core!").toStdString();
    std::cout << "\n[Build] exe=" << (argc > 0 ? argv[0] : "") << " | compiled=" << __DATE__ << " "
              << __TIME__ << " | version="
              << "5.23.3"
              << "\n";
    std::cout.flush();
    return Kv::EntryPoint::Execute(argc, argv);
}
