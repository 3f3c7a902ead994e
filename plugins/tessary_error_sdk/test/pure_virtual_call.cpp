#include "pure_virtual_call.h"

namespace tessary_error_sdk {

// A real pure virtual call: the base's constructor calls the virtual while
// the object is still a Base, whose table's entry is the pure-call handler.
// The call goes through a function the optimiser may not look into, which
// would otherwise see the undefined call and drop it; the types have
// external linkage, so it cannot know every override either.
struct Base;
void CallRun(Base* object);
struct Base {
  Base() { CallRun(this); }
  virtual ~Base() = default;
  virtual void Run() = 0;
};
struct Derived : Base {
  void Run() override {}
};
#if defined(__clang__)
__attribute__((noinline, optnone))
#elif defined(__GNUC__)
__attribute__((noipa))
#endif
void CallRun(Base* object) {
  object->Run();
}

#if defined(__clang__)
__attribute__((noinline, optnone))
#elif defined(__GNUC__)
__attribute__((noipa))
#endif
void MakePureVirtualCall() {
  Derived derived;
}

}  // namespace tessary_error_sdk
