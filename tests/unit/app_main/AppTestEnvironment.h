#pragma once
// The tests' own app container: every test program here keeps its data folder, temporary folder
// and preferences under one fresh folder, and its update checks read a local manifest.

#include <functional>
#include <string>

namespace AppTestEnvironment {

// The fresh folder that holds everything the tests' app writes.
const std::string& root();
// Points XDG_DATA_HOME at `folder` (created when missing), or back at the default test folder
// when empty.
void useDataHome(const std::string& folder = {});
// Lines of standard output written while `body` runs, without closing standard output.
std::string captureStdout(const std::function<void()>& body);

} // namespace AppTestEnvironment
