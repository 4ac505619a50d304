/*
 * Hands the whole run, arguments included, to ProgramEntry::run.
 */
#include "ProgramEntry.h"

int main(int argc, char* argv[]) {
    return ProgramEntry::run(argc, argv);
}
