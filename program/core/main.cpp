/*
 * Hands the command line to runProgram and returns its exit status.
 */
#include "program/core/startup.h"

int main(int argc, char** argv) { return corvane::runProgram(argc, argv); }
