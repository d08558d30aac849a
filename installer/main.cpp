// The program's entry: everything happens in `run`.

#include "installer/cli/run.hpp"

int main(int argc, char** argv) { return vokra_daxel::run(argc, argv); }
