// The WinSparkle update library's public C interface, as far as the host
// uses it: ten functions, exported unmangled from WinSparkle.dll with the C
// calling convention. Our own declarations, written from the library's
// published API reference. The host compiles against them; on the Linux
// build machines standins/winsparkle provides them, and on Windows the real
// library and its import library take that stand-in's place.
#ifndef TESSARY_PLATFORM_WINSPARKLE_H_
#define TESSARY_PLATFORM_WINSPARKLE_H_

// Defined only while building a library that provides these functions.
#ifdef TESSARY_WINSPARKLE_IMPL
#define TESSARY_WINSPARKLE_EXPORT __declspec(dllexport)
#else
#define TESSARY_WINSPARKLE_EXPORT __declspec(dllimport)
#endif

#if defined(__cplusplus)
extern "C" {
#endif

// Asked, from one of the library's threads, whether the application may quit
// to let an installer run; non-zero means yes.
typedef int(__cdecl* win_sparkle_can_shutdown_callback_t)(void);
// Asks the application, from one of the library's threads, to quit.
typedef void(__cdecl* win_sparkle_shutdown_request_callback_t)(void);
// A check found an update / found none; called from the checking thread.
typedef void(__cdecl* win_sparkle_did_find_update_callback_t)(void);
typedef void(__cdecl* win_sparkle_did_not_find_update_callback_t)(void);

// Starts the library; settings and callbacks are set before it.
TESSARY_WINSPARKLE_EXPORT void __cdecl win_sparkle_init(void);
// Stops the library and waits for its threads.
TESSARY_WINSPARKLE_EXPORT void __cdecl win_sparkle_cleanup(void);

// `url` is UTF-8 (in practice ASCII), NUL-terminated; the library copies it.
TESSARY_WINSPARKLE_EXPORT void __cdecl win_sparkle_set_appcast_url(const char* url);
// `state` 1 turns automatic background checks on, 0 off.
TESSARY_WINSPARKLE_EXPORT void __cdecl win_sparkle_set_automatic_check_for_updates(int state);

TESSARY_WINSPARKLE_EXPORT void __cdecl win_sparkle_set_can_shutdown_callback(
    win_sparkle_can_shutdown_callback_t callback);
TESSARY_WINSPARKLE_EXPORT void __cdecl win_sparkle_set_shutdown_request_callback(
    win_sparkle_shutdown_request_callback_t callback);
TESSARY_WINSPARKLE_EXPORT void __cdecl win_sparkle_set_did_find_update_callback(
    win_sparkle_did_find_update_callback_t callback);
TESSARY_WINSPARKLE_EXPORT void __cdecl win_sparkle_set_did_not_find_update_callback(
    win_sparkle_did_not_find_update_callback_t callback);

// Start a check in the background and return at once; the first shows the
// library's own dialogs, the second shows them only if an update is found.
TESSARY_WINSPARKLE_EXPORT void __cdecl win_sparkle_check_update_with_ui(void);
TESSARY_WINSPARKLE_EXPORT void __cdecl win_sparkle_check_update_without_ui(void);

#if defined(__cplusplus)
}  // extern "C"
#endif

#endif  // TESSARY_PLATFORM_WINSPARKLE_H_
