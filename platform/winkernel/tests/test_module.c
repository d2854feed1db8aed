/* A shared object of its own, loaded and unloaded by the library-loading tests. */
int TestModuleAnswer(void) { return 42; }
