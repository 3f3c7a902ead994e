// The entry point of a process that does nothing: the loader's floor.
extern "C" int TrivialEntry() { return 0; }
