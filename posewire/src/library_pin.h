// Keeps the library's own shared object loaded while a worker thread may still run code in it, so
// that a host that unloads the library too early does not pull the code out from under the worker.
#pragma once

// A new reference to the shared object holding this code, or null when it is not a shared object
// (linked statically into a program).
void* PinOwnLibrary();

// Drops a reference from PinOwnLibrary; null is ignored.
void UnpinOwnLibrary(void* pin);
