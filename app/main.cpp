/*
 * Hands the process's arguments to start::main and returns its exit status.
 */
#include "app/Start.h"

int main(int argc, char **argv)
{
    return start::main(argc, argv);
}
