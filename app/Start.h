// The program's entry: command line, logging, connection layer, application and main window.
#pragma once

namespace start {

// Runs the program and returns its exit status.
int main(int argc, char **argv);

}  // namespace start
