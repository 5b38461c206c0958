// zelkora-console: the console's commands (the first owner of an account).
#include <string>
#include <vector>

#include "server/console/Service.h"

int main(int argc, char** argv) { return console::RunConsoleCommand(std::vector<std::string>(argv + 1, argv + argc)); }
