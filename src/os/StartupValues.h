// Process-wide values decided once at start-up, before any window exists, and
// read by every thread afterwards without locking.
#pragma once

#include <string>

namespace quelvano {

struct TStartupValues {
    std::string LoginName;
    std::string LoginNameUpper;
    bool RepositoryMode = false;
    bool DeveloperMode = false;
    std::string TempDirectory;  // ends in "/"
};

// Computes the values from the environment, the working directory and the
// installation settings, in this order: login name, repository mode,
// developer mode, temporary directory.
void DecideStartupValues();
TStartupValues ComputeStartupValues();  // the same, without storing them
const TStartupValues& StartupValues();
void SetStartupValues(const TStartupValues& values);  // tests

const std::string& LoginName();
bool RepositoryMode();
bool DeveloperMode();
const std::string& TempDirectory();

// Whether this execution counts as a test run (rule evaluated on every call).
bool IsTestRun();
bool IsTestRunFor(const std::string& executablePath, const TStartupValues& values,
                  const std::string& developerBuildFolder);

// The running executable: its full path, its name without directory and
// extension, and its folder (links resolved).
std::string ExecutablePath();
std::string ProgramName();
std::string ProgramFolder();
std::string ProgramNameOf(const std::string& executablePath);

}  // namespace quelvano
