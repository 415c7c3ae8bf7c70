// The consumer's own DLL.
extern "C" __declspec(dllexport) const char* greeting() { return "greeting one"; }
