/* morvane.h on its own, in C: it needs nothing before it, and twice is
 * harmless. */
#include <morvane.h>
#include <morvane.h>

int header_alone_c(void) { return GetANSICharset(); }
