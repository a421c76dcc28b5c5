#pragma once

namespace shell {
// Runs the application until it quits; returns the process's exit code.
int runApplication(int argc, char **argv);
}
