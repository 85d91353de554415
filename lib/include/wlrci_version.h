// The library's version, set here once: the build (CMakeLists.txt reads it into
// project(VERSION)), the program, the R and Python packages and a caller's code
// read it from this header; wlrci::version() gives the version a program was
// linked with, which may differ from the header it was compiled with.
#pragma once

#define WLRCI_VERSION_MAJOR 1
#define WLRCI_VERSION_MINOR 0
#define WLRCI_VERSION_PATCH 0

// major * 10000 + minor * 100 + patch, for comparisons in the preprocessor.
#define WLRCI_VERSION_NUMBER (WLRCI_VERSION_MAJOR * 10000 + WLRCI_VERSION_MINOR * 100 + WLRCI_VERSION_PATCH)
#define WLRCI_VERSION_TEXT_(major, minor, patch) #major "." #minor "." #patch
#define WLRCI_VERSION_TEXT(major, minor, patch) WLRCI_VERSION_TEXT_(major, minor, patch)
// "1.0.0"
#define WLRCI_VERSION_STRING WLRCI_VERSION_TEXT(WLRCI_VERSION_MAJOR, WLRCI_VERSION_MINOR, WLRCI_VERSION_PATCH)
