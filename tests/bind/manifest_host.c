/* Prints the process's ANSI and OEM code pages, "GetACP() GetOEMCP()", for
 * check_manifest_wine.py: what the activation context made of the manifest
 * beside it. */
#include <windows.h>

#include <stdio.h>

int main(void)
{
    printf("%u %u\n", GetACP(), GetOEMCP());
    return 0;
}
