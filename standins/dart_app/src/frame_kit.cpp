#include "frame_kit.h"

#include <bitsdojo_window/bitsdojo_window_api.h>

#include <cstddef>

namespace dart_app {
namespace {

// True when the kit's table was built with `member` in it and set.
#define KIT_HAS(api, member)                                                            \
  ((api) != nullptr &&                                                                  \
   (api)->struct_size >= offsetof(BitsdojoWindowApi, member) + sizeof((api)->member) && \
   (api)->member != nullptr)

}  // namespace

FrameKit::FrameKit() {
  FARPROC address = ::GetProcAddress(::GetModuleHandleW(nullptr), "bitsdojo_window_api");
  // The export is the table itself, a data symbol.
  api_ = reinterpret_cast<const BitsdojoWindowApi*>(reinterpret_cast<void*>(address));
}

bool FrameKit::AllowAndShowWindow() const {
  if (!KIT_HAS(api_, set_window_can_be_shown) || !KIT_HAS(api_, show_window)) return false;
  api_->set_window_can_be_shown(true);
  api_->show_window();
  return true;
}

bool FrameKit::CloseWindow() const {
  if (!KIT_HAS(api_, close_window)) return false;
  api_->close_window();
  return true;
}

}  // namespace dart_app
