/* Linked into the delay-load host right after dlltool's delay-import
 * descriptor (.text$2 sorts before .text$2z): the all-zero descriptor that
 * ends the table, so that the delay-import directory the fixture script
 * records in the header is a well-formed, terminated table. Written in
 * assembly so that it is only 4-byte aligned and follows the descriptor
 * without a gap. */
__asm__(".section .text$2z,\"xr\"\n"
        ".balign 4\n"
        ".fill 32, 1, 0\n"
        ".text\n");
