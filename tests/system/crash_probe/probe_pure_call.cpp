// GCC sends pure virtual calls to __cxa_pure_virtual; the host's modules
// forward them to the plug-in's hook, and the probe calls the hook itself.
// A file of its own with no standard header: where the C++ ABI's header is
// seen, a definition here becomes a weak alias that the link leaves unused.
namespace tessary_error_sdk {
[[noreturn]] void __cdecl PureCallHandler() noexcept;
}

extern "C" [[noreturn]] void __cxa_pure_virtual() { tessary_error_sdk::PureCallHandler(); }
