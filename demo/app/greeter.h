// greeter.dll: the demo application's own library. hello.exe links to it
// through its import table, so the program starts only when the DLL was
// unpacked beside it.
#pragma once

#ifdef GREETER_BUILD
#define GREETER_API extern "C" __declspec(dllexport)
#else
#define GREETER_API extern "C" __declspec(dllimport)
#endif

// A greeting naming the DLL's own file, to show where it was loaded from.
GREETER_API const wchar_t* greeterMessage();
