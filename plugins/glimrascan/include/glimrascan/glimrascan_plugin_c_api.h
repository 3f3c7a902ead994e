// The text recognition plug-in's one export, called by the host's plug-in
// registrant with the registrar the engine hands out for this plug-in.
#ifndef GLIMRASCAN_GLIMRASCAN_PLUGIN_C_API_H_
#define GLIMRASCAN_GLIMRASCAN_PLUGIN_C_API_H_

#include <flutter_plugin_registrar.h>

#ifdef FLUTTER_PLUGIN_IMPL
#define FLUTTER_PLUGIN_EXPORT __declspec(dllexport)
#else
#define FLUTTER_PLUGIN_EXPORT __declspec(dllimport)
#endif

#if defined(__cplusplus)
extern "C" {
#endif

FLUTTER_PLUGIN_EXPORT void GlimrascanPluginCApiRegisterWithRegistrar(
    FlutterDesktopPluginRegistrarRef registrar);

#if defined(__cplusplus)
}  // extern "C"
#endif

#endif  // GLIMRASCAN_GLIMRASCAN_PLUGIN_C_API_H_
