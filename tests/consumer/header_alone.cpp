// morvane.h on its own, in C++: the declaration has C linkage and the
// stdcall convention, so the same import resolves as from C.
#include <morvane.h>

extern "C" int header_alone_cpp() { return GetANSICharset(); }
