#include "cli/command_line.h"
#include "dialogue/run.h"

// Without arguments the classic dialogue; with any, the scripted command line.
int main(int argc, char** argv) { return argc > 1 ? command_line(argc, argv) : run(); }
