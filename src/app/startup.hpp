// The program's start-up sequence.
#pragma once

namespace kestrova {

// Loads the configuration, hands a deep link on, registers the services, creates the state objects, builds
// the application context and gives the main thread to the shell. The exit code.
int run(int argc, char** argv);

}  // namespace kestrova
