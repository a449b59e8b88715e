// Stand-in for PyInstaller in Brivalo's tests (the real one cannot be installed here). A native
// program, so that it runs on Windows and under Wine too, where a script is no program.
//
// Takes the command line of `pyinstaller --onefile --noconsole --name N --distpath D ... SOURCE`
// and writes D/N; copied as python, it takes the same after "-m PyInstaller". On Linux D/N is an
// executable that runs SOURCE with python3; on Windows, with no python3 to run it, D/N.exe holds
// SOURCE. Switches, all optional:
//   FAKE_PYI_RECORD=file    write the arguments (JSON list) and the process id (JSON) there
//   FAKE_PYI_LINES=M        print M lines of output ("output line 1" ...)
//   FAKE_PYI_EXIT=N         exit with status N (no executable is written unless N is 0)
//   FAKE_PYI_NO_OUTPUT=1    exit 0 without writing the executable
//   FAKE_PYI_BAD_BYTES=1    print bytes that are not valid UTF-8
//   FAKE_PYI_SLEEP=S        sleep S seconds before doing anything else
//   FAKE_PYI_WAIT_FOR=file  then wait until that file exists (a minute at most): the test
//                           ends the build when it has seen what it looks at meanwhile
//   FAKE_PYI_CRASH=1        crash after the output: SIGSEGV, or an access violation on Windows
//   FAKE_PYI_CHILD=file     first start a child of its own that sleeps a minute, and write its
//                           process id there

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include <shellapi.h>
#else
#include <csignal>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// The arguments in the system's own form: bytes on Linux, UTF-16 on Windows.
std::vector<fs::path> arguments([[maybe_unused]] int argc, [[maybe_unused]] char** argv) {
#ifdef _WIN32
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<fs::path> args(wide + 1, wide + count);
    LocalFree(wide);
    return args;
#else
    return {argv + 1, argv + argc};
#endif
}

std::string utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

// A switch that is set and not empty.
const char* setting(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

fs::path setting_path(const char* name) {
#ifdef _WIN32
    const std::string narrow(name);
    const wchar_t* value = _wgetenv(std::wstring(narrow.begin(), narrow.end()).c_str());
    return value ? fs::path(value) : fs::path();
#else
    const char* value = std::getenv(name);
    return value ? fs::path(value) : fs::path();
#endif
}

fs::path option(const std::vector<fs::path>& args, const char* name) {
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == name)
            return args[i + 1];
    }
    std::fprintf(stderr, "fake pyinstaller: no %s\n", name);
    std::exit(2);
}

long long process_id() {
#ifdef _WIN32
    return GetCurrentProcessId();
#else
    return getpid();
#endif
}

// A child that sleeps a minute, as a packager's own helper process might: a copy of this
// program started with --sleep, or a fork on Linux.
long long start_sleeping_child() {
#ifdef _WIN32
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(self) + L"\" --sleep";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info))
        std::exit(3);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return info.dwProcessId;
#else
    const pid_t child = fork();
    if (child == 0) {
        std::this_thread::sleep_for(std::chrono::minutes(1));
        _exit(0);
    }
    return child;
#endif
}

// Written whole, then renamed: the tests poll for the file and read it at once.
void write_whole(const fs::path& path, const std::string& text) {
    fs::path part = path;
    part += ".part";
    std::ofstream(part, std::ios::binary) << text;
    fs::rename(part, path);
}

// The arguments (a JSON list) and the process id.
void record(const fs::path& path, const std::vector<fs::path>& args) {
    nlohmann::json json{{"args", nlohmann::json::array()}, {"pid", process_id()}};
    for (const fs::path& arg : args)
        json["args"].push_back(utf8(arg));
    write_whole(path, json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

[[noreturn]] void crash() {
#ifdef _WIN32
    TerminateProcess(GetCurrentProcess(), EXCEPTION_ACCESS_VIOLATION);
#else
    std::signal(SIGSEGV, SIG_DFL);
    std::raise(SIGSEGV);
#endif
    std::abort();
}

void write_runner(const std::vector<fs::path>& args) {
    std::ifstream in(args.back(), std::ios::binary);
    const std::string source{std::istreambuf_iterator<char>(in), {}};
    fs::create_directories(option(args, "--workpath"));
    fs::path target = option(args, "--distpath") / option(args, "--name");
#ifdef _WIN32
    target += ".exe";
    std::ofstream(target, std::ios::binary) << source;
#else
    std::ofstream(target, std::ios::binary) << "#!/usr/bin/env python3\n" << source;
    fs::permissions(target, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add);
#endif
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<fs::path> args = arguments(argc, argv);
    if (!args.empty() && args.back() == "--version") { // also as python -m PyInstaller --version
        std::puts("6.0.0 (fake)");
        return 0;
    }
    if (args.size() == 1 && args[0] == "--sleep") {
        std::this_thread::sleep_for(std::chrono::minutes(1));
        return 0;
    }
    if (setting("FAKE_PYI_CHILD"))
        write_whole(setting_path("FAKE_PYI_CHILD"), std::to_string(start_sleeping_child()));
    if (setting("FAKE_PYI_RECORD"))
        record(setting_path("FAKE_PYI_RECORD"), args);
    if (const char* seconds = setting("FAKE_PYI_SLEEP"))
        std::this_thread::sleep_for(std::chrono::duration<double>(std::atof(seconds)));
    if (setting("FAKE_PYI_WAIT_FOR"))
        for (int polls = 0; polls < 1200 && !fs::exists(setting_path("FAKE_PYI_WAIT_FOR")); ++polls)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const int lines = setting("FAKE_PYI_LINES") ? std::atoi(setting("FAKE_PYI_LINES")) : 0;
    for (int number = 1; number <= lines; ++number)
        std::printf("output line %d\n", number);
    if (setting("FAKE_PYI_BAD_BYTES"))
        std::fputs("bad \xff\xfe bytes\n", stdout);
    std::fflush(stdout);
    if (setting("FAKE_PYI_CRASH"))
        crash();
    const int status = setting("FAKE_PYI_EXIT") ? std::atoi(setting("FAKE_PYI_EXIT")) : 0;
    if (status != 0 || setting("FAKE_PYI_NO_OUTPUT"))
        return status;
    write_runner(args);
    std::puts("INFO: Building EXE from EXE-00.toc completed successfully.");
    return 0;
}
