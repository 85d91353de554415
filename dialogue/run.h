// The whole program: files, dialogue, data, the interval search, the report.
#pragma once

int run();
