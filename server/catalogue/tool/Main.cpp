// zelkora-catalogue: the catalogue's maintenance commands (see server/catalogue/Commands.h).
#include "server/catalogue/Commands.h"

int main(int argc, char** argv) {
    return catalogue::RunCatalogueCommand("zelkora-catalogue", std::vector<std::string>(argv + 1, argv + argc));
}
