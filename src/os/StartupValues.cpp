/*
 * Decides the login name, the two modes and the temporary folder, and keeps them in one static
 * object that the accessors read. DecideStartupValues() or SetStartupValues() must finish before
 * other threads read, since nothing here locks and the accessors hand out references into that
 * object. The executable's path is kept apart, read on first use, and the program's name and
 * folder derive from it. IsTestRun() combines that path with the stored modes and a setting.
 */
#include "StartupValues.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "Environment.h"
#include "InstallationSettings.h"
#include "PathNames.h"

namespace quelvano {

namespace {

std::string Upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 32);
        }
    }
    return text;
}

std::string UserDatabaseName() {
    struct passwd entry;
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    // A return of 0 with found left null means that the user has no entry. The name points into
    // buffer, so it has to leave as a string of its own.
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_name != nullptr) {
        return found->pw_name;
    }
    return {};
}

TStartupValues& Values() {
    // Until values are stored, readers see the defaults: empty texts and both modes false.
    static TStartupValues values;
    return values;
}

}  // namespace

TStartupValues ComputeStartupValues() {
    TStartupValues v;
    for (const char* name : {"USER", "USERNAME", "LOGNAME"}) {
        v.LoginName = EnvironmentValue(name);
        if (!v.LoginName.empty()) {
            break;
        }
    }
    if (v.LoginName.empty()) {
        // A start without them (a service, "env -i"): the user database's name.
        v.LoginName = UserDatabaseName();
    }
    v.LoginNameUpper = Upper(v.LoginName);
    v.RepositoryMode = IsDirectory("R") && IsDirectory("R:\\App");
    const TInstallationSettings& settings = InstallationSettings();
    if (v.RepositoryMode) {
        // Letter case is ignored here but counts in the local branch below. In both, an account
        // left empty means no developer mode; without that test it would equal an empty login
        // name.
        const std::string account = Upper(settings.Text("repository_developer_account"));
        v.DeveloperMode = !account.empty() && v.LoginNameUpper == account;
    } else {
        const std::string account = settings.Text("local_developer_account");
        v.DeveloperMode = !account.empty() && v.LoginName == account;
    }
    for (const char* name : {"TEMP", "TMP", "TMPDIR"}) {
        v.TempDirectory = EnvironmentValue(name);
        if (!v.TempDirectory.empty()) {
            break;
        }
    }
    if (v.TempDirectory.empty()) {
        v.TempDirectory = "/tmp/";
    }
    // Made absolute once: whatever folder a child starts in, or the program
    // moves to, it names the same folder.
    v.TempDirectory = AbsolutePath(v.TempDirectory);
    // The closing slash lets a file name be appended directly, as UniqueTempFileName() does.
    if (v.TempDirectory.back() != '/') {
        v.TempDirectory.push_back('/');
    }
    return v;
}

void DecideStartupValues() {
    Values() = ComputeStartupValues();
}
const TStartupValues& StartupValues() {
    return Values();
}
void SetStartupValues(const TStartupValues& values) {
    Values() = values;
}

const std::string& LoginName() {
    return Values().LoginName;
}
bool RepositoryMode() {
    return Values().RepositoryMode;
}
bool DeveloperMode() {
    return Values().DeveloperMode;
}
const std::string& TempDirectory() {
    return Values().TempDirectory;
}

bool IsTestRunFor(const std::string& executablePath, const TStartupValues& values,
                  const std::string& developerBuildFolder) {
    // An empty folder name would be found in any path and make each run a test run, so it is ruled
    // out first.
    if (!developerBuildFolder.empty() &&
        Upper(executablePath).find(Upper(developerBuildFolder)) != std::string::npos) {
        return true;
    }
    // rfind with position 0 can match at the start alone, so this is a prefix test: "/tmp/x/app"
    // passes, "/home/tmp/app" does not.
    return values.DeveloperMode && !values.RepositoryMode && executablePath.rfind("/tmp/", 0) == 0;
}

bool IsTestRun() {
    return IsTestRunFor(ExecutablePath(), Values(),
                        InstallationSettings().Text("developer_build_folder"));
}

std::string ExecutablePath() {
    // The program's file does not change while it runs: read once (the PDF
    // reader asks for its folder at every document).
    static const std::string path = [] {
        std::string buffer(4096, '\0');
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        // readlink() adds no terminating zero, so its count sets the length. A failure gives an
        // empty path, which is then kept for the whole run.
        buffer.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return buffer;
    }();
    return path;
}

std::string ProgramNameOf(const std::string& executablePath) {
    return FileNameWithoutExtension(executablePath);
}

std::string ProgramName() {
    return ProgramNameOf(ExecutablePath());
}

std::string ProgramFolder() {
    const std::string path = ExecutablePath();
    const std::size_t slash = path.rfind('/');
    // "/opt/app/prog" gives "/opt/app"; "/prog" and a path without a slash give "/".
    return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace quelvano
