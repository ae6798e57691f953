// lwIP sums every segment it sends or receives with lwip_standard_chksum, and the Debian build
// compiles its own 16-bit loop into it, a quarter of the speed of foldedSum: a fifth of the
// stack thread's time in a bulk transfer went there. lwIP lets a port supply this routine
// (LWIP_CHKSUM); the library here is prebuilt, so the program supplies it under the library's
// own name instead, and the dynamic linker binds lwIP's calls, which go through its PLT, to
// this definition. The build keeps it linked (--undefined) and a test checks the binding.
#include <lwip/arch.h>

#include "windows-awg/stack/checksum.h"

extern "C" u16_t lwip_standard_chksum(const void* dataptr, int len) {
    return vamu::awg::foldedSum(
        {static_cast<const std::uint8_t*>(dataptr), static_cast<std::size_t>(len > 0 ? len : 0)});
}
