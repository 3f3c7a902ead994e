// Export decoration of the engine library's C API: the engine library
// itself builds with FLUTTER_DESKTOP_LIBRARY defined, its consumers without.
#ifndef FLUTTER_EXPORT_H_
#define FLUTTER_EXPORT_H_

#ifdef FLUTTER_DESKTOP_LIBRARY
#ifdef _WIN32
#define FLUTTER_EXPORT __declspec(dllexport)
#else
#define FLUTTER_EXPORT __attribute__((visibility("default")))
#endif
#else
#ifdef _WIN32
#define FLUTTER_EXPORT __declspec(dllimport)
#else
#define FLUTTER_EXPORT
#endif
#endif

#endif  // FLUTTER_EXPORT_H_
