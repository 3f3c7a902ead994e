// Part of the public interface of the bitsdojo_window frame kit, declared by
// us from the kit's published documentation: the host compiles against it,
// standins/frame_kit provides it on the build machines.
//
// The frame kit's native side, linked into the host executable.
#ifndef BITSDOJO_WINDOW_PLUGIN_H_
#define BITSDOJO_WINDOW_PLUGIN_H_

#include <flutter_plugin_registrar.h>

#include "bitsdojo_window_api.h"

#if defined(__cplusplus)
extern "C" {
#endif

// Called once during static initialisation, with BDW_* option bits; installs
// the kit's window-creation hook on the calling thread.
int bitsdojo_window_configure(unsigned int flags);

// The table for the Dart program, exported by the executable the kit is
// linked into.
extern __declspec(dllexport) const BitsdojoWindowApi bitsdojo_window_api;

// Registers the kit's method channel "bitsdojo/window".
void BitsdojoWindowPluginRegisterWithRegistrar(FlutterDesktopPluginRegistrarRef registrar);

#if defined(__cplusplus)
}  // extern "C"
#endif

#endif  // BITSDOJO_WINDOW_PLUGIN_H_
