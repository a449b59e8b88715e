// Stand-in for pyinstaller, python and py in the Windows runner tests, copied there as NAME.exe.
// Appends "NAME ARGS" to the file `calls` beside itself and exits with a status read from
// NAME.status beside itself: its first number for a plain call, its second for "-m ...".
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    const std::filesystem::path self(path);
    const std::string name = self.stem().string();

    std::ofstream calls(self.parent_path() / "calls", std::ios::app | std::ios::binary);
    calls << name;
    for (int i = 1; i < argc; ++i)
        calls << ' ' << argv[i];
    calls << '\n';

    int plain = 1, module = 1;
    std::ifstream(self.parent_path() / (name + ".status")) >> plain >> module;
    return argc > 1 && std::string(argv[1]) == "-m" ? module : plain;
}
