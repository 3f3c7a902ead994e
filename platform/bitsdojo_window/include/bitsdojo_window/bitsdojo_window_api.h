// Part of the public interface of the bitsdojo_window frame kit, declared by
// us from the kit's published documentation: the host and the Dart program
// compile against it, standins/frame_kit provides it on the build machines.
//
// The frame kit's table for the Dart program. The host executable exports it
// as the data symbol `bitsdojo_window_api`; the Dart side finds it with
// GetProcAddress(GetModuleHandleW(nullptr), "bitsdojo_window_api") and checks
// `struct_size` before using a member, so later members can be added.
#ifndef BITSDOJO_WINDOW_API_H_
#define BITSDOJO_WINDOW_API_H_

#include <windows.h>

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#if defined(__cplusplus)
extern "C" {
#endif

// Option bits of bitsdojo_window_configure.
#define BDW_CUSTOM_FRAME 0x1
#define BDW_HIDE_ON_STARTUP 0x2

typedef struct BitsdojoWindowApi {
  // sizeof(BitsdojoWindowApi) as the kit was built.
  size_t struct_size;
  // The host window the kit took over, or null before it exists.
  HWND (*get_app_window)(void);
  // Lets show requests on the host window take effect from now on; before
  // this, with BDW_HIDE_ON_STARTUP, they are stripped of their effect.
  void (*set_window_can_be_shown)(bool can_be_shown);
  bool (*window_can_be_shown)(void);
  // Shows the host window (subject to the permission above).
  void (*show_window)(void);
  // Closes the host window as its own close button would.
  void (*close_window)(void);
  // Starts a window drag with the mouse, as a title-bar press would; false
  // when no drag could be started.
  bool (*drag_app_window)(void);
} BitsdojoWindowApi;

#if defined(__cplusplus)
}  // extern "C"
#endif

#endif  // BITSDOJO_WINDOW_API_H_
