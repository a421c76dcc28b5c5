/*
 * Passes the process arguments to shell::runApplication and exits with its result.
 */
#include "shell/entry.h"

int main(int argc, char **argv)
{
    return shell::runApplication(argc, argv);
}
