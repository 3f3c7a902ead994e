// Counts the stand-in's objects that are alive, so tests can see that a
// caller released everything it was handed.
#pragma once

namespace winrt_standin {

void ObjectCreated() noexcept;
void ObjectDestroyed() noexcept;
long LiveObjects() noexcept;

}  // namespace winrt_standin
