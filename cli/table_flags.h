// The command-line options of a table with a header (--time, --status, --group,
// --event, --treated, --control, --drop-missing, --delimiter, --by, --strata),
// added to the program's CLI11 parser and written into table_options.
#pragma once

#include <string>

#include "input/table_options.h"

namespace CLI {
class App;
}

void add_table_flags(CLI::App& app, table_options& options);
