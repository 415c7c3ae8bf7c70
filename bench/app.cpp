// ormix-bench-app: the benchmark payload's main executable. It does nothing
// and ends at once, so a launcher start is timed without an application's
// own start-up cost.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return 0; }
