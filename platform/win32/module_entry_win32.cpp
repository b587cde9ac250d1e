// The library entry of the plug-in DLL: only process attach matters; thread notifications are turned off
// because the plug-in keeps no per-thread state.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(module);
  return TRUE;
}
