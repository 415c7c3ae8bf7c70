// A DLL of a version of the tests' small application: its text says which
// build it is (VERSION_TEXT, one DLL a build).
extern "C" __declspec(dllexport) const char* versionText() { return VERSION_TEXT; }
