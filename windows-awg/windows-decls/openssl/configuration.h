/* The build settings of OpenSSL 3 as configured for 64-bit Windows (the mingw64 target), for
   the cross-compile check of vamu-awg only. Every other OpenSSL header of the check is the real
   one; this one is not, because Debian's is written by the x86_64 Linux build and declares the
   bignum word as "unsigned long", which is 64 bits there but 32 bits on Windows (LLP64). The
   Windows build of OpenSSL uses the 64-bit "unsigned long long" word instead. */
#ifndef OPENSSL_CONFIGURATION_H
#define OPENSSL_CONFIGURATION_H

#define OPENSSL_CONFIGURED_API 30000

#ifndef OPENSSL_THREADS
#define OPENSSL_THREADS
#endif

#define SIXTY_FOUR_BIT
#undef SIXTY_FOUR_BIT_LONG
#undef THIRTY_TWO_BIT
#undef BN_LLONG

#define RC4_INT unsigned int

#endif
