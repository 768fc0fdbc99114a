// Which library the stand-in server loads as its game library, found as a
// real server finds it.
#ifndef KVTEST_SERVER_DLL_H
#define KVTEST_SERVER_DLL_H

#include <string>

namespace kvtest {

// The engine's -dll option when given, else the gamedll_linux line of the
// game directory's liblist.gam (gamedll on Windows), else dlls/korvane.so
// (dlls\korvane.dll); a relative path is taken in the game directory.
std::string server_dll(const std::string &gamedir, const std::string &dll_option);

}  // namespace kvtest

#endif
